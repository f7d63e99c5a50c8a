#include "processor/PresetLibrary.h"

#include "platform/Platform.h"
#include "platform/AtomicFileWriter.h"
#include "processor/PresetFiles.h"
#include "platform/SafeXml.h"

#include "EmbeddedResources.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

std::atomic<bool> PresetLibrary::factoryInstallDone { false };
std::atomic<bool> PresetLibrary::factoryPresetUpdateFailed { false };

namespace
{
// Installed by the first library in the process without overwriting; "Default.nvx" is always rewritten.
const char* const kFactoryInstallNames[] = {
    "808 & Bass Smasher.nvx", "808 Juice.nvx", "A Taste Of Diode.nvx", "A Taste Of Tube.nvx",
    "Dirty Sides.nvx", "Get That Loop Singing.nvx", "Kick Clip.nvx", "Master Push.nvx",
    "Mix Bus Centre Focus.nvx", "Sample Revitalised.nvx", "Smashed Rooms.nvx", "Snare Crack.nvx",
    "Subtle Tube Colour.nvx", "Tracking Drums.nvx", "Very Excited Bass.nvx"
};

// Every preset the product ships, kept identical to its embedded copy.
const char* const kShippedPresets[] = {
    "808 & Bass Smasher.nvx", "808 Juice.nvx", "A Taste Of Diode.nvx", "A Taste Of Tube.nvx",
    "Default.nvx", "Dirty Sides.nvx", "Get That Loop Singing.nvx", "Kick Clip.nvx",
    "Master Push.nvx", "Mix Bus Centre Focus.nvx", "Sample Revitalised.nvx", "Smashed Rooms.nvx",
    "Snare Crack.nvx", "Subtle Tube Colour.nvx", "Tracking Drums.nvx", "Very Excited Bass.nvx"
};

// A relative path the sync may write: inside some folder of the root, never under "User/".
bool isSafeShippedPath (const juce::String& path)
{
    return path.isNotEmpty()
        && path.containsChar ('/')
        && ! path.endsWithChar ('/')
        && ! path.contains ("..")
        && ! path.containsChar (':')
        && ! path.startsWithIgnoreCase ("User/");
}

// Embedded bytes for a shipped file name: its own name first, then the resource recorded as
// made from that file.
const char* findShippedResource (const juce::String& fileName, int& size)
{
    size = 0;
    if (const auto* data = EmbeddedResources::getNamedResource (fileName.toRawUTF8(), size); data != nullptr && size > 0)
        return data;

    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
        if (fileName.equalsIgnoreCase (EmbeddedResources::originalFilenames[i]))
            return EmbeddedResources::getNamedResource (EmbeddedResources::namedResourceList[i], size);

    size = 0;
    return nullptr;
}
} // namespace

PresetLibrary::PresetLibrary (juce::AudioProcessorValueTreeState* state, const juce::String& name)
    : valueTreeState (state), productName (name)
{
    // Without an application-data folder every path would start at the file-system root:
    // the library then stays off the disk altogether.
    if (const auto maker = norvix::platform::getMakerFolder(); maker != juce::File())
    {
        root = maker.getChildFile (productName).getChildFile ("Presets");
        factoryDir = root.getChildFile (factoryFolderName);
        userDir = root.getChildFile (userFolderName);
    }

    if (! hasUsableRoot())
    {
        factoryPresetUpdateFailed.store (true);
        return;
    }

    factoryDir.createDirectory();
    userDir.createDirectory();

    bool expected = false;
    if (factoryInstallDone.compare_exchange_strong (expected, true))
    {
        installFactoryPreset ("Default.nvx", factoryDir.getChildFile ("Default.nvx"), true);

        for (const auto* fileName : kFactoryInstallNames)
            installFactoryPreset (fileName, factoryDir.getChildFile (fileName), false);
    }

    // Temporary files of writes that a crash or a kill interrupted; a write still running in
    // another instance keeps its own.
    norvix::platform::ContainedFolder (root, {}, false).removeStaleTemporaryFiles (maxListingDepth);

    syncShippedPresets (root, makeShippedPresetList());
}

//==============================================================================
bool PresetLibrary::installFactoryPreset (const juce::String& fileName, const juce::File& target, bool overwrite)
{
    if (! overwrite && target.existsAsFile())
        return true;

    int size = 0;
    const auto* data = EmbeddedResources::getNamedResource (resourceNameForFile (fileName).toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return false;

    // Rewriting identical bytes would change nothing but cost a synced write per process.
    if (isPlacedOnDisk (target.getParentDirectory()) && fileMatchesData (target, data, size))
        return true;

    if (! prepareFolderFor (target))
        return false;

    if (! (target.existsAsFile() ? target : target.getParentDirectory()).hasWriteAccess())
        return false;

    return writeFileAtomically (target, data, size) && target.getSize() > 0;
}

PresetLibrary::ShippedPresetList PresetLibrary::makeShippedPresetList()
{
    ShippedPresetList list;
    for (const auto* fileName : kShippedPresets)
        list.emplace_back (fileName, juce::String (factoryFolderName) + "/" + fileName);

    return list;
}

PresetLibrary::ShippedPresetSyncResult PresetLibrary::syncShippedPresets (const juce::File& presetsRoot,
                                                                          const ShippedPresetList& presets)
{
    ShippedPresetSyncResult result;

    const auto finish = [&result]
    {
        factoryPresetUpdateFailed.store (! (result.missingResources == 0 && result.writeFailures == 0
                                            && result.deleteFailures == 0 && result.manifestWritten));
        return result;
    };

    const bool rootReady = presetsRoot.isDirectory() || presetsRoot.createDirectory().wasOk();
    if (presetsRoot == juce::File() || ! rootReady || ! presetsRoot.hasWriteAccess())
    {
        result.writeFailures = 1;
        return finish();
    }

    const auto manifest = presetsRoot.getChildFile (manifestFileName);

    // Read only when it is a regular file of its own (so inside the root): a pipe or a link in
    // its place counts as no manifest and is replaced when the new one is written.
    juce::MemoryBlock manifestBytes;
    juce::StringArray oldList, newList;
    if (! manifest.isSymbolicLink()
        && norvix::platform::readRegularFile (manifest, static_cast<size_t> (vantorelli::maxPresetFileBytes), manifestBytes)
               == norvix::platform::ReadResult::ok)
        oldList.addLines (vantorelli::textFromFileData (manifestBytes));

    // Each folder written in must be where its path says; decided once per folder.
    std::map<juce::String, bool> placedFolders;
    const auto isPlaced = [this, &placedFolders] (const juce::File& folder)
    {
        const auto [it, inserted] = placedFolders.emplace (folder.getFullPathName(), false);
        if (inserted)
            it->second = isPlacedOnDisk (folder);
        return it->second;
    };

    for (const auto& [fileName, relativePath] : presets)
    {
        const auto path = normaliseRelativePath (relativePath);
        if (! isSafeShippedPath (path))
        {
            ++result.writeFailures;
            continue;
        }

        newList.addIfNotAlreadyThere (path);

        int size = 0;
        const auto* data = findShippedResource (fileName, size);
        if (data == nullptr || size < 1)
        {
            ++result.missingResources;
            continue;
        }

        const auto target = presetsRoot.getChildFile (path);
        if (! target.isAChildOf (presetsRoot) || ! isPlaced (target.getParentDirectory()))
        {
            ++result.writeFailures;
            continue;
        }

        // Only a preset that was edited, replaced or deleted is written.
        if (fileMatchesData (target, data, size))
            continue;

        const bool written = prepareFolderFor (target)
                             && target.getParentDirectory().hasWriteAccess()
                             && writeFileAtomically (target, data, size)
                             && fileMatchesData (target, data, size);
        if (! written)
            ++result.writeFailures;
    }

    if (result.missingResources != 0 || result.writeFailures != 0)
        return finish();

    // Clean-up of presets no longer shipped. Only ".nvx" files inside "Factory" are ever
    // deleted, whatever an edited manifest says, and only from folders placed on disk where
    // their paths say: a linked folder inside "Factory" must not lead a deletion elsewhere.
    const auto factoryFolder = presetsRoot.getChildFile (factoryFolderName);

    for (const auto& line : oldList)
    {
        const auto path = normaliseRelativePath (line);
        if (! isSafeShippedPath (path) || newList.contains (path))
            continue;

        if (! path.startsWith (juce::String (factoryFolderName) + "/") || ! path.endsWithIgnoreCase (".nvx"))
            continue;

        const auto obsolete = presetsRoot.getChildFile (path);
        if (obsolete.isAChildOf (factoryFolder) && obsolete.existsAsFile() && isPlaced (obsolete.getParentDirectory())
            && ! obsolete.deleteFile())
            ++result.deleteFailures;
    }

    if (result.deleteFailures != 0)
        return finish();

    newList.sortNatural();
    const auto text = newList.isEmpty() ? juce::String() : newList.joinIntoString ("\n") + "\n";
    const auto textSize = text.getNumBytesAsUTF8();

    // An unchanged manifest is not rewritten (its write is synced to disk).
    const bool unchanged = manifestBytes.getSize() == textSize && textSize > 0
                           && std::memcmp (manifestBytes.getData(), text.toRawUTF8(), textSize) == 0;

    result.manifestWritten = unchanged
                             || (isPlaced (presetsRoot)
                                 && writeFileAtomically (manifest, text.toRawUTF8(), static_cast<int> (textSize)));
    if (! result.manifestWritten)
        ++result.writeFailures;

    return finish();
}

//==============================================================================
juce::StringArray PresetLibrary::listPresetKeys() const
{
    juce::StringArray keys;
    if (! hasUsableRoot())
        return keys;

    int entries = 0;

    // Folder links are never followed, and the walk is bounded in depth and in entries, so a
    // link to "/" or a huge tree in the folder cannot make it endless.
    const std::function<void (const juce::File&, int)> walk = [&] (const juce::File& folder, int depth)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            if (++entries > maxListingEntries)
                return;

            const auto file = entry.getFile();
            const bool link = file.isSymbolicLink();

            if (entry.isDirectory())
            {
                if (! link && depth < maxListingDepth)
                    walk (file, depth + 1);
                continue;
            }

            if (! file.getFileName().matchesWildcard ("*.nvx", ! juce::File::areFileNamesCaseSensitive()))
                continue;

            const auto relative = file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
            const auto key = relative.dropLastCharacters (4);

            // Listed only when the key leads back to this very file and the file can be read:
            // a name that the key rules change or refuse, or a link (loading follows none), would
            // show a preset that never loads.
            if (link || ! key.containsChar ('/') || resolvePresetFile (key) != file
                || ! norvix::platform::isRegularFile (file))
                continue;

            keys.add (key);
        }
    };

    walk (root, 0);

    keys.sort (true);
    return keys;
}

juce::File PresetLibrary::resolvePresetFile (const juce::String& keyToResolve) const
{
    if (! hasUsableRoot())
        return {};

    const auto key = normalisePresetKey (keyToResolve.replaceCharacter ('\\', '/'));
    if (key.isEmpty() || key.startsWithChar ('/') || key.contains ("..") || key.containsChar (':'))
        return {};

    if (! key.containsChar ('/'))
    {
        // The containment test matters on Linux, where a leading '~' makes getChildFile leave the folder.
        const auto file = userDir.getChildFile (key + ".nvx");
        return file.existsAsFile() && file.isAChildOf (userDir) ? file : juce::File();
    }

    const auto file = root.getChildFile (key + ".nvx");
    return file.isAChildOf (root) ? file : juce::File();
}

juce::String PresetLibrary::normalisePresetKey (const juce::String& key)
{
    auto result = key.trim().replaceCharacter ('\\', '/');

    if (result.endsWithIgnoreCase (".nvx"))
        result = result.dropLastCharacters (4).trim();

    return normaliseRelativePath (result);
}

//==============================================================================
bool PresetLibrary::loadPresetFile (const juce::File& file)
{
    if (valueTreeState == nullptr)
        return false;

    // Read in the folder that was opened below the root, never through a link.
    const auto folder = openFolderOf (file, false);
    juce::MemoryBlock data;
    if (folder == nullptr
        || folder->readFile (file.getFileName(), static_cast<size_t> (vantorelli::maxPresetFileBytes), data)
               != norvix::platform::ReadResult::ok)
        return false;

    auto xml = vantorelli::parseXmlText (vantorelli::textFromFileData (data));
    if (xml == nullptr)
        return false;

    auto& state = *valueTreeState;
    if (! vantorelli::validatePresetXml (*xml, state, { vantorelli::legacyClipperId }))
        return false;

    vantorelli::normaliseParameterXmlTags (*xml, state);

    bool hasClipper = false, clipperOn = false;
    for (auto* param : xml->getChildIterator())
    {
        if (param->getStringAttribute ("id") == vantorelli::legacyClipperId)
        {
            double value = 0.0;
            hasClipper = true;
            clipperOn = vantorelli::parseStrictNumber (param->getStringAttribute ("value"), value) && value >= 0.5;
        }
    }

    auto tree = vantorelli::treeFromXml (*xml);
    if (! tree.isValid())
        return false;

    tree.removeProperty ("isStateA", nullptr);

    if (hasClipper)
        vantorelli::setParamValue (tree, "SafeLimiterMode", clipperOn ? 1.0 : 0.0);

    if (! vantorelli::sanitiseStateTree (tree, state, {}))
        return false;

    if (auto* bypass = state.getParameter ("Bypass"))
        vantorelli::setParamValue (tree, "Bypass", static_cast<double> (bypass->convertFrom0to1 (bypass->getValue())));

    state.replaceState (tree);
    return true;
}

//==============================================================================
juce::String PresetLibrary::resourceNameForFile (const juce::String& fileName)
{
    juce::String name;
    for (auto c : fileName)
        name += juce::CharacterFunctions::isLetterOrDigit (c) ? c : static_cast<juce::juce_wchar> ('_');

    if (juce::CharacterFunctions::isDigit (name[0]))
        name = "_" + name;

    return name;
}

juce::String PresetLibrary::normaliseRelativePath (const juce::String& path)
{
    auto result = path.trim().replaceCharacter ('\\', '/');

    while (result.startsWithChar ('/'))
        result = result.substring (1);

    while (result.contains ("//"))
        result = result.replace ("//", "/");

    return result;
}

bool PresetLibrary::fileMatchesData (const juce::File& file, const void* data, int size)
{
    // A link is never taken for the preset itself, wherever it leads: it is replaced.
    if (data == nullptr || size <= 0 || file.isSymbolicLink())
        return false;

    juce::MemoryBlock contents;
    return norvix::platform::readRegularFile (file, static_cast<size_t> (size), contents) == norvix::platform::ReadResult::ok
        && contents.getSize() == static_cast<size_t> (size)
        && std::memcmp (contents.getData(), data, static_cast<size_t> (size)) == 0;
}

bool PresetLibrary::writeFileAtomically (const juce::File& file, const void* data, int size)
{
    return size > 0 && norvix::platform::AtomicFileWriter::write (file, data, static_cast<size_t> (size));
}

//==============================================================================
bool PresetLibrary::isPlacedOnDisk (const juce::File& folder) const
{
    if (! hasUsableRoot() || (folder != root && ! folder.isAChildOf (root)))
        return false;

    if (folder == root)
        return true;

    // Every folder on the way down from the root is a folder of its own, never a link; a part
    // that is still missing will be created where the path says.
    auto current = root;
    for (const auto& name : juce::StringArray::fromTokens (folder.getRelativePathFrom (root), juce::File::getSeparatorString(), {}))
    {
        current = current.getChildFile (name);

        if (current.isSymbolicLink())
            return false;

        // Nothing below a missing folder (or a file in a folder's place) exists to lead elsewhere.
        if (! current.isDirectory())
            return true;
    }

    return true;
}

std::unique_ptr<norvix::platform::ContainedFolder> PresetLibrary::openFolderOf (const juce::File& file,
                                                                               bool createMissing) const
{
    if (! hasUsableRoot() || ! file.isAChildOf (root))
        return {};

    const auto folderPath = file.getParentDirectory().getRelativePathFrom (root).replaceCharacter ('\\', '/');
    auto folder = std::make_unique<norvix::platform::ContainedFolder> (root, folderPath == "." ? juce::String() : folderPath,
                                                                       createMissing);
    if (! folder->isOpen())
        return {};

    return folder;
}

bool PresetLibrary::deleteUserPreset (const juce::File& file) const
{
    if (! file.isAChildOf (userDir))
        return false;

    const auto folder = openFolderOf (file, false);
    return folder != nullptr && folder->deleteFile (file.getFileName());
}

bool PresetLibrary::prepareFolderFor (const juce::File& file) const
{
    const auto folder = file.getParentDirectory();
    if (! isPlacedOnDisk (folder))
        return false;

    if (folder.isDirectory())
        return true;

    // Checked again once created: what the check saw missing may have appeared meanwhile.
    return folder.createDirectory().wasOk() && isPlacedOnDisk (folder);
}
