#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cctype>
#include <string>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Host chunks and preset folders built to hurt: repeated attributes, pipes and links where files
// and folders belong, huge numbers, swarms of references and attributes. One table, run against
// the processor (unit tests) and against the built VST3 (hosting tests).
namespace vantorelli::test::hostile
{
// One case's folders: the application-data folder the plug-in is pointed at, with the presets
// root below it, and an "outside" folder beside the root that the plug-in must never touch.
struct Sandbox
{
    juce::File appData;

    juce::File root() const { return appData.getChildFile ("Norvix/VANTORELLI/Presets"); }
    juce::File outside() const { return appData.getChildFile ("outside"); }
};

// Drive of every preset placed outside: a plug-in that ever shows it has read outside the root.
inline constexpr float outsideDrive = 77.0f;

enum class Phase
{
    beforeInstance, // arranged before the instance is made (its preset sync sees it)
    afterInstance   // arranged after construction, before the default preset, slots and saves
};

struct Case
{
    const char* name;
    std::function<juce::MemoryBlock()> chunk;     // handed to setStateInformation, when set
    std::function<void (const Sandbox&)> arrange; // shapes the folders, when set
    Phase phase = Phase::beforeInstance;
    // Drive once the chunk is restored (none: the chunk is refused and changes nothing); for a
    // folder case, once the default preset was attempted (0 is the built-in default).
    std::optional<float> drive {};
};

inline void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

// A case's description as a test name: letters and digits kept, anything else '_'.
inline std::string testNameFrom (const std::string& description)
{
    std::string name;
    for (const auto c : description)
        name += std::isalnum (static_cast<unsigned char> (c)) ? c : '_';
    return name;
}

inline std::string testName (const Case& c) { return testNameFrom (c.name); }

//==============================================================================
inline juce::String param (const juce::String& id, const juce::String& value, const juce::String& extra = {})
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"" + extra + "/>";
}

inline juce::String presetDocument (const juce::String& params, const juce::String& rootAttributes = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VANTORELLIParams" + rootAttributes + ">" + params + "</VANTORELLIParams>\n";
}

// JUCE's binary XML header around any text, even text JUCE's own writer would never produce.
inline juce::MemoryBlock binaryXmlOf (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8() + 1));
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

// A current chunk around one slot's XML text, with raw text for the root's attributes.
inline juce::MemoryBlock chunkWithSlot (const juce::String& slotText, const juce::String& rootAttributes = {})
{
    return binaryXmlOf ("<VantorelliState" + rootAttributes + "><STATE_A>" + binaryXmlOf (slotText).toBase64Encoding()
                        + "</STATE_A></VantorelliState>");
}

inline juce::String repeated (const juce::String& text, int times)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < times; ++i)
        out << text;
    return out.toString();
}

inline juce::String numberedAttributes (const char* prefix, int count, const juce::String& value = "x")
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
        out << " " << prefix << i << "=\"" << value << "\"";
    return out.toString();
}

inline const juce::String junkValue = repeated ("junk", 10);

inline void makePipe (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteRecursively();
    ::mkfifo (file.getFullPathName().toRawUTF8(), 0600);
}

inline void makeLink (const juce::File& link, const juce::File& target)
{
    link.getParentDirectory().createDirectory();
    target.createSymbolicLink (link, true);
}

inline void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.deleteRecursively();
    file.replaceWithText (text);
}

inline juce::String outsidePreset() { return presetDocument (param ("Drive", juce::String (outsideDrive))); }

inline juce::File defaultPreset (const Sandbox& s) { return s.root().getChildFile ("Factory/Default.nvx"); }

//==============================================================================
inline const std::vector<Case>& cases()
{
    static const std::vector<Case> table {
        // Host chunks.
        { "repeated value attribute in a slot",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "-5", " value=\"nan\""))); } },
        { "repeated id attribute in a slot",
          [] { return chunkWithSlot (presetDocument ("<PARAM id=\"SideVolume\" id=\"MSPostClip\" value=\"1\"/>")); } },
        { "repeated attribute on the chunk root",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "12")), " isStateA=\"1\" isStateA=\"0\""); } },
        { "repeated value attribute in a legacy chunk",
          [] { return binaryXmlOf (presetDocument (param ("Drive", "7", " value=\"nan\""))); } },
        // Both values sound, the last one last: only the repeat itself can refuse it.
        { "sound value attribute repeated last in a slot",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "12", " value=\"42\""))); } },
        { "exponent beyond any double",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "1e4294967297"))); } },
        { "exponent below any double is zero",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "5e-4294967297"))); }, {}, Phase::beforeInstance, 0.0f },
        { "eight megabytes of character references",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "12")), " presetAPath=\"" + repeated ("&amp;", 1600000) + "\""); } },
        { "character references within the size cap",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "12")), " presetAPath=\"" + repeated ("&amp;", 300000) + "\""); } },
        { "references at the end of a long attribute",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "12")), " presetAPath=\"" + repeated ("x", 1500000) + repeated ("&amp;", 2000) + "\""); } },
        { "references spread through a long attribute",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "12")), " presetAPath=\"" + repeated (repeated ("y", 150) + "&#1078;", 9000) + "\""); } },
        // JUCE reads an unknown entity's name up to the next ';', past quotes: the value stays open.
        { "unknown entities that hide the quote a value opened with",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "12")), " presetAPath=\"&" + repeated ("x", 250000) + "\";" + repeated ("&amp;&y\";", 2000) + "\""); } },
        { "NaN value in a slot",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "nan"))); } },
        { "infinite value in a slot",
          [] { return chunkWithSlot (presetDocument (param ("Input", "inf") + param ("Drive", "12"))); } },
        { "unknown parameter in a slot",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "12") + param ("Loudness", "3"))); } },
        { "preset key longer than any folder holds",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "12")), " presetAPath=\"User/" + repeated ("k", 1100000) + "\""); },
          {}, Phase::beforeInstance, 12.0f },
        { "forty thousand attributes on a slot's root",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "12"), numberedAttributes ("a", 40000))); } },
        { "unknown attributes are left behind",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "12", numberedAttributes ("note", 300, junkValue)), numberedAttributes ("junk", 500, junkValue))); },
          {}, Phase::beforeInstance, 12.0f },
        { "an unknown attribute longer than any preset",
          [] { return chunkWithSlot (presetDocument (param ("Drive", "12"), " junk=\"" + repeated ("x", 300 * 1024) + "\"")); },
          {}, Phase::beforeInstance, 12.0f },
        { "nesting far deeper than any state",
          [] { return binaryXmlOf ("<VantorelliState>" + repeated ("<a>", 100000)); } },
        { "slot declaring a huge encoded size",
          [] { return binaryXmlOf ("<VantorelliState isStateA=\"1\"><STATE_A>2000000000.AAAA</STATE_A><STATE_B>"
                                   + binaryXmlOf (presetDocument (param ("Drive", "9"))).toBase64Encoding() + "</STATE_B></VantorelliState>"); },
          {}, Phase::beforeInstance, 9.0f },
        { "recursive entities",
          [] { return binaryXmlOf ("<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><VANTORELLIParams>" + param ("Drive", "&e;") + "</VANTORELLIParams>"); } },

        // Preset folders.
        { "manifest is a pipe", {}, [] (const Sandbox& s) { makePipe (s.root().getChildFile (".Norvix-shipped-presets-v1.txt")); } },
        { "default preset is a pipe", {}, [] (const Sandbox& s) { makePipe (defaultPreset (s)); }, Phase::afterInstance, 0.0f },
        { "user preset is a pipe", {}, [] (const Sandbox& s) { makePipe (s.root().getChildFile ("User/Pipe.nvx")); }, Phase::afterInstance },
        { "folder in place of the default preset", {},
          [] (const Sandbox& s) { defaultPreset (s).deleteFile(); defaultPreset (s).createDirectory(); }, Phase::afterInstance },
        { "default preset links outside", {},
          [] (const Sandbox& s) {
              writeText (s.outside().getChildFile ("Default.nvx"), outsidePreset());
              defaultPreset (s).deleteFile();
              makeLink (defaultPreset (s), s.outside().getChildFile ("Default.nvx"));
          },
          Phase::afterInstance, 0.0f },
        { "default preset repeats an attribute", {},
          [] (const Sandbox& s) { writeText (defaultPreset (s), presetDocument (param ("Drive", "-5", " value=\"nan\""))); }, Phase::afterInstance, 0.0f },
        { "default preset repeats a sound value last", {},
          [] (const Sandbox& s) { writeText (defaultPreset (s), presetDocument (param ("Drive", "12", " value=\"42\""))); }, Phase::afterInstance, 0.0f },
        { "default preset with an exponent beyond any double", {},
          [] (const Sandbox& s) { writeText (defaultPreset (s), presetDocument (param ("Drive", "1e4294967297"))); }, Phase::afterInstance, 0.0f },
        { "default preset with unknown attributes", {},
          [] (const Sandbox& s) {
              writeText (defaultPreset (s), presetDocument (param ("Drive", "12", numberedAttributes ("note", 300, junkValue)), numberedAttributes ("junk", 600, junkValue)));
          },
          Phase::afterInstance, 12.0f },
        { "factory folder links outside", {},
          [] (const Sandbox& s) {
              s.outside().getChildFile ("factory").createDirectory();
              makeLink (s.root().getChildFile ("Factory"), s.outside().getChildFile ("factory"));
          } },
        { "manifest lists a file through a linked folder", {},
          [] (const Sandbox& s) {
              writeText (s.outside().getChildFile ("x.nvx"), outsidePreset());
              makeLink (s.root().getChildFile ("Factory/linkdir"), s.outside());
              writeText (s.root().getChildFile (".Norvix-shipped-presets-v1.txt"), "Factory/linkdir/x.nvx\n");
          } },
        { "user folder links outside", {},
          [] (const Sandbox& s) {
              writeText (s.outside().getChildFile ("user/Mine.nvx"), outsidePreset());
              makeLink (s.root().getChildFile ("User"), s.outside().getChildFile ("user"));
          } },
        { "user subfolder links outside", {},
          [] (const Sandbox& s) {
              s.outside().createDirectory();
              makeLink (s.root().getChildFile ("User/sub"), s.outside());
          } },
        { "user preset links outside", {},
          [] (const Sandbox& s) {
              writeText (s.outside().getChildFile ("evil.nvx"), outsidePreset());
              makeLink (s.root().getChildFile ("User/Evil.nvx"), s.outside().getChildFile ("evil.nvx"));
          } },
        { "user folder links to the file-system root", {},
          [] (const Sandbox& s) { makeLink (s.root().getChildFile ("User/everything"), juce::File ("/")); } },
        { "folders nested far deeper than any preset", {},
          [] (const Sandbox& s) { writeText (s.root().getChildFile ("User" + repeated ("/d", 40) + "/Deep.nvx"), presetDocument (param ("Drive", "3"))); } },
        { "file names that no key can name", {},
          [] (const Sandbox& s) {
              for (const auto* name : { "a.nvx.nvx", "trail .nvx", "colon:name.nvx", "a..b.nvx", " lead.nvx" })
                  writeText (s.root().getChildFile ("User").getChildFile (name), presetDocument (param ("Drive", "4")));
          } },
    };

    return table;
}

//==============================================================================
// What lies below a folder, links not followed: type, size, identity and content of each entry.
inline std::map<juce::String, juce::String> describeTree (const juce::File& folder)
{
    std::map<juce::String, juce::String> entries;
    if (! folder.isDirectory())
        return entries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        struct stat info {};
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            continue;

        juce::String description;
        description << static_cast<int> (info.st_mode) << " " << static_cast<juce::int64> (info.st_ino) << " "
                    << static_cast<juce::int64> (info.st_size) << " " << static_cast<juce::int64> (info.st_mtim.tv_sec) << "."
                    << static_cast<juce::int64> (info.st_mtim.tv_nsec);

        if (S_ISREG (info.st_mode))
        {
            juce::MemoryBlock data;
            file.loadFileAsData (data);
            description << " " << juce::String::toHexString (data.getData(), static_cast<int> (data.getSize()), 0).hashCode64();
        }

        entries[file.getRelativePathFrom (folder)] = description;
    }

    return entries;
}

// Watches the sandbox for a reader of any pipe in it: the plug-in must never read one, and one
// that does waits forever. A pipe opens for writing without waiting only while someone has it
// open for reading, so the watcher sees such a reader however slowly the run goes (a sanitiser,
// a loaded machine); it then opens and closes the pipe, so the reader sees its end and the case
// ends as a failure instead of a stuck run. How long a case takes is not judged here: the work
// of the chunk reader is bounded by counts (see the reader's own tests), not by a clock.
class PipeReaderWatch
{
public:
    explicit PipeReaderWatch (const juce::File& sandboxFolder)
        : folder (sandboxFolder),
          watcher ([this]
                   {
                       std::unique_lock<std::mutex> lock (mutex);
                       while (! wake.wait_for (lock, std::chrono::milliseconds (20), [this] { return finished; }))
                           if (releaseReaders())
                               readerSeen = true;
                   })
    {
    }

    ~PipeReaderWatch()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        wake.notify_all();
        watcher.join();
    }

    bool sawReader() const { return readerSeen; }

private:
    bool releaseReaders() const
    {
        bool released = false;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            struct stat info {};
            const auto path = entry.getFile().getFullPathName();
            if (::lstat (path.toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode))
            {
                if (const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                {
                    ::close (fd);
                    released = true;
                }
            }
        }
        return released;
    }

    const juce::File folder;
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::atomic<bool> readerSeen { false };
    std::thread watcher;
};

// Largest chunk a sound state writes: both slots, baselines and keys come to a few kilobytes.
inline constexpr size_t maxWrittenChunkBytes = 16 * 1024;
} // namespace vantorelli::test::hostile
