#include "processor/PresetLibrary.h"

#include "platform/Platform.h"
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

// The folders below the root that one start-up acts in, each opened below the root one name at
// a time without following links and kept open: every check and every action of the start-up
// on a folder happen in the folder so opened, so one swapped for a link meanwhile leads nothing
// outside the root.
class PresetLibrary::OpenedFolders
{
public:
    explicit OpenedFolders (const ContainedFolder& rootToUse) : rootFolder (rootToUse) {}

    const ContainedFolder& root() const noexcept { return rootFolder; }

    // The folder at a path relative to the root ('/' separated, empty for the root itself), or
    // nullptr when it cannot be opened. One that could not be opened is tried again only when
    // it may now be created.
    const ContainedFolder* get (const juce::String& relativePath, bool createMissing)
    {
        if (relativePath.isEmpty())
            return rootFolder.isOpen() ? &rootFolder : nullptr;

        auto& folder = folders[relativePath];
        if (folder == nullptr || (createMissing && ! folder->isOpen()))
            folder = std::make_unique<ContainedFolder> (rootFolder, relativePath, createMissing);

        return folder->isOpen() ? folder.get() : nullptr;
    }

private:
    const ContainedFolder& rootFolder;
    std::map<juce::String, std::unique_ptr<ContainedFolder>> folders;
};

PresetLibrary::PresetLibrary (juce::AudioProcessorValueTreeState* state, const juce::String& name)
    : valueTreeState (state), productName (name)
{
    // Without an application-data folder every path would start at the file-system root:
    // the library then stays off the disk altogether.
    const auto maker = norvix::platform::getMakerFolder();
    if (maker != juce::File())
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

    // The root lies wherever its path leads; everything below it is reached through it.
    const ContainedFolder rootFolder (root, {}, true);
    OpenedFolders folders (rootFolder);
    const auto* factory = folders.get (factoryFolderName, true);
    const auto* user = folders.get (userFolderName, true);

    bool expected = false;
    if (factoryInstallDone.compare_exchange_strong (expected, true) && factory != nullptr)
    {
        installFactoryPreset (*factory, "Default.nvx", true);

        for (const auto* fileName : kFactoryInstallNames)
            installFactoryPreset (*factory, fileName, false);
    }

    // Temporary files of writes that a crash or a kill interrupted, looked for only where the
    // plug-in writes: the maker folder (the interface's setting files), the root (the manifest),
    // "Factory", and "User" with the folders below it. A write still at work keeps its own.
    ContainedFolder (maker, {}, false).removeStaleTemporaryFiles (0);
    rootFolder.removeStaleTemporaryFiles (0);
    if (factory != nullptr)
        factory->removeStaleTemporaryFiles (0);
    if (user != nullptr)
        user->removeStaleTemporaryFiles (maxListingDepth);

    syncShippedPresets (folders, makeShippedPresetList());
}

//==============================================================================
bool PresetLibrary::installFactoryPreset (const ContainedFolder& factory, const juce::String& fileName, bool overwrite)
{
    const auto existing = factory.entryType (fileName);
    if (! overwrite && (existing == ContainedFolder::Entry::regularFile || existing == ContainedFolder::Entry::other))
        return true;

    int size = 0;
    const auto* data = EmbeddedResources::getNamedResource (resourceNameForFile (fileName).toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return false;

    // Rewriting identical bytes would change nothing but cost a synced write per process.
    return fileMatchesData (factory, fileName, data, size) || writeFileAtomically (factory, fileName, data, size);
}

PresetLibrary::ShippedPresetList PresetLibrary::makeShippedPresetList()
{
    ShippedPresetList list;
    for (const auto* fileName : kShippedPresets)
        list.emplace_back (fileName, juce::String (factoryFolderName) + "/" + fileName);

    return list;
}

PresetLibrary::ShippedPresetSyncResult PresetLibrary::syncShippedPresets (OpenedFolders& folders,
                                                                          const ShippedPresetList& presets)
{
    ShippedPresetSyncResult result;

    const auto finish = [&result]
    {
        factoryPresetUpdateFailed.store (! (result.missingResources == 0 && result.writeFailures == 0
                                            && result.deleteFailures == 0 && result.manifestWritten));
        return result;
    };

    const auto& rootFolder = folders.root();
    if (! rootFolder.isOpen() || ! rootFolder.hasWriteAccess())
    {
        result.writeFailures = 1;
        return finish();
    }

    // Read only when it is a regular file of the root itself: a pipe or a link in its place
    // counts as no manifest and is replaced when the new one is written.
    juce::MemoryBlock manifestBytes;
    juce::StringArray oldList, newList;
    if (rootFolder.readFile (manifestFileName, static_cast<size_t> (vantorelli::maxPresetFileBytes), manifestBytes)
        == norvix::platform::ReadResult::ok)
        oldList.addLines (vantorelli::textFromFileData (manifestBytes));

    // A relative path's folder, opened below the root, and its file name there.
    const auto folderOf = [&folders] (const juce::String& path, bool createMissing)
    { return folders.get (path.upToLastOccurrenceOf ("/", false, false), createMissing); };
    const auto nameOf = [] (const juce::String& path) { return path.fromLastOccurrenceOf ("/", false, false); };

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

        const auto* folder = folderOf (path, true);
        if (folder == nullptr)
        {
            ++result.writeFailures;
            continue;
        }

        // Only a preset that was edited, replaced or deleted is written.
        const auto name = nameOf (path);
        if (fileMatchesData (*folder, name, data, size))
            continue;

        if (! (writeFileAtomically (*folder, name, data, size) && fileMatchesData (*folder, name, data, size)))
            ++result.writeFailures;
    }

    if (result.missingResources != 0 || result.writeFailures != 0)
        return finish();

    // Clean-up of presets no longer shipped. Only ".nvx" files inside "Factory" are ever
    // deleted, whatever an edited manifest says, and only in folders opened below the root: a
    // linked folder inside "Factory" must not lead a deletion elsewhere.
    for (const auto& line : oldList)
    {
        const auto path = normaliseRelativePath (line);
        if (! isSafeShippedPath (path) || newList.contains (path))
            continue;

        if (! path.startsWith (juce::String (factoryFolderName) + "/") || ! path.endsWithIgnoreCase (".nvx"))
            continue;

        const auto* folder = folderOf (path, false);
        if (folder == nullptr)
            continue;

        const auto name = nameOf (path);
        const auto entry = folder->entryType (name);
        if (entry != ContainedFolder::Entry::missing && entry != ContainedFolder::Entry::folder && ! folder->deleteFile (name))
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
                             || writeFileAtomically (rootFolder, manifestFileName, text.toRawUTF8(), static_cast<int> (textSize));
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
    const auto tree = readPresetState (file);
    if (! tree.isValid())
        return false;

    valueTreeState->replaceState (tree);
    return true;
}

juce::ValueTree PresetLibrary::readPresetState (const juce::File& file) const
{
    if (valueTreeState == nullptr)
        return {};

    // Read in the folder that was opened below the root, never through a link.
    const auto folder = openFolderOf (file, false);
    juce::MemoryBlock data;
    if (folder == nullptr
        || folder->readFile (file.getFileName(), static_cast<size_t> (vantorelli::maxPresetFileBytes), data)
               != norvix::platform::ReadResult::ok)
        return {};

    auto xml = vantorelli::parseXmlText (vantorelli::textFromFileData (data));
    if (xml == nullptr)
        return {};

    auto& state = *valueTreeState;
    if (! vantorelli::validatePresetXml (*xml, state, { vantorelli::legacyClipperId }))
        return {};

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
        return {};

    tree.removeProperty ("isStateA", nullptr);

    if (hasClipper)
        vantorelli::setParamValue (tree, "SafeLimiterMode", clipperOn ? 1.0 : 0.0);

    if (! vantorelli::sanitiseStateTree (tree, state, {}))
        return {};

    if (auto* bypass = state.getParameter ("Bypass"))
        vantorelli::setParamValue (tree, "Bypass", static_cast<double> (bypass->convertFrom0to1 (bypass->getValue())));

    return tree;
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

bool PresetLibrary::fileMatchesData (const ContainedFolder& folder, const juce::String& name, const void* data, int size)
{
    // A link is never taken for the preset itself, wherever it leads: it is replaced.
    if (data == nullptr || size <= 0)
        return false;

    juce::MemoryBlock contents;
    return folder.readFile (name, static_cast<size_t> (size), contents) == norvix::platform::ReadResult::ok
        && contents.getSize() == static_cast<size_t> (size)
        && std::memcmp (contents.getData(), data, static_cast<size_t> (size)) == 0;
}

bool PresetLibrary::writeFileAtomically (const ContainedFolder& folder, const juce::String& name, const void* data, int size)
{
    return size > 0 && folder.writeFile (name, data, static_cast<size_t> (size)) == norvix::platform::WriteResult::ok;
}

//==============================================================================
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
