#include "platform/SafeXml.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

namespace vantorelli
{
namespace
{
    // Where JUCE's reader goes through a document, followed far enough to know which quote opened
    // the attribute value a character reference is in. JUCE copies the value read so far for every
    // reference in it, so a reference costs as much as the distance back to that quote.
    //
    // The reader is followed exactly through what writers make: elements with ASCII names,
    // attributes in either quote, references (including the names of unknown entities, which run
    // on to the next ';' whatever lies between, quotes too), text, comments, CDATA sections, end
    // tags and the leading declaration. A value holds the other quote as it is: JUCE writes
    // values in '"' and leaves '\'' unescaped. Anywhere else (a name outside ASCII, a comment
    // inside a tag, a reference in text that JUCE parses as elements) the reader's path is no
    // longer known, so every later reference is charged from that point, which no value still
    // open before it can reach past.
    class ReferenceWork
    {
    public:
        explicit ReferenceWork (const juce::String& text) : p (text.getCharPointer()) {}

        // The sum of what the references cost, or more, up to the point where it passes the cap.
        juce::int64 measure()
        {
            while (! p.isEmpty() && work <= maxXmlReferenceWork)
            {
                switch (state)
                {
                    case State::text:  readText(); break;
                    case State::tag:   readTag(); break;
                    case State::value: readValue(); break;
                    case State::lost:  readLost(); break;
                }
            }

            return work;
        }

    private:
        enum class State { text, tag, value, lost };

        // JUCE's name characters below 128; above, which ones it takes depends on the locale.
        static bool isAsciiNameChar (juce::juce_wchar c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '_' || c == '-' || c == ':' || c == '.';
        }

        static bool isSpace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        bool lookingAt (const char* ascii, bool ignoringCase = false) const
        {
            const auto length = static_cast<int> (std::strlen (ascii));
            return (ignoringCase ? p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (ascii), length)
                                 : p.compareUpTo (juce::CharPointer_ASCII (ascii), length)) == 0;
        }

        void advance (int count = 1)
        {
            for (int i = 0; i < count && ! p.isEmpty(); ++i, ++position)
                ++p;
        }

        // Moves past the next occurrence of the ASCII text; false (at the end) when there is none.
        bool skipPast (const char* ascii)
        {
            for (; ! p.isEmpty(); advance())
            {
                if (lookingAt (ascii))
                {
                    advance (static_cast<int> (std::strlen (ascii)));
                    return true;
                }
            }

            return false;
        }

        // Moves past the ASCII text when it comes next: the end of what it opens is looked for after it.
        bool skipOpener (const char* ascii)
        {
            if (! lookingAt (ascii))
                return false;

            advance (static_cast<int> (std::strlen (ascii)));
            return true;
        }

        void skipName()
        {
            while (isAsciiNameChar (*p))
                advance();
        }

        void skipSpace()
        {
            while (isSpace (*p))
                advance();
        }

        void loseTrack()
        {
            state = State::lost;
            lostAt = position;
        }

        // Nothing after this point is read.
        void stop() { p = p.findTerminatingNull(); }

        // Between tags: JUCE adds what a reference stands for to a stream it grows by doubling, so
        // references here are not charged. Comments, CDATA sections, processing instructions and
        // end tags are passed over up to their ends, as JUCE passes over them.
        void readText()
        {
            if (*p == '&')
                return readReference (true);

            if (*p != '<')
                return advance();

            static constexpr std::pair<const char*, const char*> passedOver[] {
                { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" }, { "</", ">" }
            };

            for (const auto& [opener, end] : passedOver)
            {
                if (skipOpener (opener))
                {
                    if (! skipPast (end))
                        stop();
                    return;
                }
            }

            if (! isAsciiNameChar (p[1]))
                return loseTrack();

            advance();
            skipName();
            if (*p >= 128)
                loseTrack();
            else
                state = State::tag;
        }

        // Inside a start tag, after its name: attributes up to the tag's end.
        void readTag()
        {
            const auto c = *p;

            if (isSpace (c))
            {
                advance();
            }
            else if (c == '>')
            {
                advance();
                state = State::text;
            }
            else if (lookingAt ("/>"))
            {
                advance (2);
                state = State::text;
            }
            else if (isAsciiNameChar (c))
            {
                skipName();
                skipSpace();
                if (*p != '=')
                    return loseTrack();

                advance();
                skipSpace();
                if (*p != '"' && *p != '\'')
                    return loseTrack();

                quote = *p;
                opened = position;
                advance();
                state = State::value;
            }
            else
            {
                loseTrack();
            }
        }

        // Inside an attribute value, up to the quote that opened it.
        void readValue()
        {
            const auto c = *p;

            if (c == quote)
            {
                advance();
                state = State::tag;
            }
            else if (c == '&')
            {
                work += position - opened;
                readReference (false);
            }
            else
            {
                advance();
            }
        }

        void readLost()
        {
            if (*p == '&')
                work += position - lostAt;

            advance();
        }

        // Moves past a reference as JUCE's reader does, from its '&'.
        void readReference (bool inText)
        {
            advance();

            for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                if (lookingAt (name, true))
                    return advance (static_cast<int> (std::strlen (name)));
            }

            if (*p == '#')
            {
                advance();

                int digits = 0;
                if (*p == 'x' || *p == 'X')
                {
                    advance();
                    while (*p != ';' && juce::CharacterFunctions::getHexDigitValue (*p) >= 0 && ++digits <= 8)
                        advance();
                }
                else if (*p >= '0' && *p <= '9')
                {
                    while (! p.isEmpty() && *p != ';' && ++digits <= 12)
                        advance();
                }
                else
                {
                    return;
                }

                // The ';', or whatever character ended the digits, is taken with them.
                return advance();
            }

            // Any other name runs to the next ';'; without one, JUCE's reader goes on from here
            // in a way not followed. In text, a name that starts with '<' is parsed as elements.
            auto end = p;
            juce::int64 length = 0;
            for (; ! end.isEmpty() && *end != ';'; ++end)
                ++length;

            if (end.isEmpty() || (inText && *p == '<' && length > 1))
                return loseTrack();

            p = end + 1;
            position += length + 1;
        }

        juce::String::CharPointerType p;
        State state = State::text;
        juce::juce_wchar quote = 0;
        juce::int64 position = 0, opened = 0, lostAt = 0, work = 0;
    };

    // Checks ahead of JUCE's parser, each for a way its reader fails on hostile text:
    // - it recurses once per nested element, so the amount of markup is bounded;
    // - it expands entities from a document type declaration, recursively;
    // - it loops forever on a processing instruction followed by text inside an element,
    //   so only the leading XML declaration may be one;
    // - it steps past the end of the text on a hexadecimal character reference cut short by it.
    // - it copies an attribute value once per character reference, and adds every attribute
    //   name to a process-wide pool, so references, their work and attributes are bounded too.
    bool isSafeToParse (const juce::String& text)
    {
        int markup = 0, references = 0, assignments = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if ((c == '<' && ++markup > maxXmlMarkupCount) || (c == '=' && ++assignments > maxXmlAttributeCount)
                || (c == '&' && ++references > maxXmlReferenceCount))
                return false;
        }

        if (referenceWorkOf (text) > maxXmlReferenceWork)
            return false;

        if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
            return false;

        if (const auto instruction = text.indexOf ("<?"); instruction >= 0)
            if (text.substring (0, instruction).containsNonWhitespaceChars() || text.indexOf (instruction + 2, "<?") >= 0)
                return false;

        const auto reference = text.lastIndexOfIgnoreCase ("&#x");
        return reference < 0 || ! text.substring (reference + 3).containsOnly ("0123456789abcdefABCDEF");
    }

    // JUCE keeps UTF-8 bytes as they are, and its character pointers step over a broken sequence
    // by its lead byte alone, past the end of the text. Outside text must therefore be valid
    // UTF-8; it stops at the first zero byte, as the text of a juce::String does.
    juce::String textFromUTF8 (const void* data, size_t size)
    {
        auto* text = static_cast<const char*> (data);
        size = static_cast<size_t> (std::find (text, text + size, '\0') - text);

        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
        {
            text += 3;
            size -= 3;
        }

        if (size == 0 || size > static_cast<size_t> (std::numeric_limits<int>::max())
            || ! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size)))
            return {};

        return juce::String::fromUTF8 (text, static_cast<int> (size));
    }

    // Calls visit (element, names) for the element and every one below it, with the names of its
    // attributes in order, until a call returns true. JUCE keeps an element's attributes in a list
    // that its getters by index walk from the head, so a loop over them takes steps that grow with
    // the square of their number; here each name is read from the head of a copy and taken off.
    template <typename Visit>
    bool visitAttributeNames (juce::XmlElement& element, juce::XmlElement& copy, Visit& visit)
    {
        juce::StringArray names;
        for (auto name = copy.getAttributeName (0); name.isNotEmpty(); name = copy.getAttributeName (0))
        {
            names.add (name);
            copy.removeAttribute (name);
        }

        if (visit (element, names))
            return true;

        auto* copyChild = copy.getFirstChildElement();
        for (auto* child : element.getChildIterator())
        {
            if (visitAttributeNames (*child, *copyChild, visit))
                return true;

            copyChild = copyChild->getNextElement();
        }

        return false;
    }

    template <typename Visit>
    bool visitAttributeNames (juce::XmlElement& xml, Visit&& visit)
    {
        juce::XmlElement copy (xml);
        return visitAttributeNames (xml, copy, visit);
    }

    bool repeatsAnAttribute (juce::XmlElement& xml)
    {
        return visitAttributeNames (xml, [] (juce::XmlElement&, const juce::StringArray& names)
        {
            std::unordered_set<juce::String> seen;
            for (const auto& name : names)
                if (! seen.insert (name).second)
                    return true;

            return false;
        });
    }

    // Removing one walks the list as far as it; the plug-in's own documents hold none.
    void removeEncodedAttributes (juce::XmlElement& xml)
    {
        visitAttributeNames (xml, [] (juce::XmlElement& element, const juce::StringArray& names)
        {
            for (const auto& name : names)
                if (name.startsWith ("base64:"))
                    element.removeAttribute (name);

            return false;
        });
    }
} // namespace

juce::int64 referenceWorkOf (const juce::String& text)
{
    return ReferenceWork (text).measure();
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    if (! isSafeToParse (text))
        return {};

    // Parsed from text with no input source: the parser has no way to open other files.
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    if (root == nullptr || repeatsAnAttribute (*root))
        return {};

    return root;
}

std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, size_t sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356; // AudioProcessor::copyXmlToBinary's header

    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxBinaryXmlBytes
        || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto declared = static_cast<size_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (declared == 0 || declared > static_cast<size_t> (std::numeric_limits<int>::max()))
        return {};

    const auto length = juce::jmin (sizeInBytes - 8, declared);
    return parseXmlText (textFromUTF8 (juce::addBytesToPointer (data, 8), length));
}

std::unique_ptr<juce::XmlElement> parseBinaryXml (const juce::MemoryBlock& block)
{
    return parseBinaryXml (block.getData(), block.getSize());
}

juce::String textFromFileData (const juce::MemoryBlock& data)
{
    const auto size = data.getSize();
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const bool utf16 = size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));

    if (utf16)
        return juce::String::createStringFromData (data.getData(), static_cast<int> (juce::jmin (size, static_cast<size_t> (std::numeric_limits<int>::max()))));

    return size == 0 ? juce::String() : textFromUTF8 (data.getData(), size);
}

bool readTextFileWithLimit (const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    text = {};

    juce::MemoryBlock data;
    if (maxBytes < 0 || norvix::platform::readRegularFile (file, static_cast<size_t> (maxBytes), data) != norvix::platform::ReadResult::ok)
        return false;

    text = textFromFileData (data);
    return true;
}

bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& block)
{
    const auto dot = text.indexOfChar ('.');
    if (dot <= 0)
        return false;

    juce::int64 declared = 0;
    for (int i = 0; i < dot; ++i)
    {
        const auto c = text[i];
        if (c < '0' || c > '9')
            return false;

        declared = declared * 10 + (c - '0');
        if (declared > std::numeric_limits<int>::max())
            return false;
    }

    // Six bits per character: a size the text cannot fill is a lie.
    const auto characters = static_cast<juce::int64> (text.length() - dot - 1);
    if (declared * 8 > characters * 6)
        return false;

    return block.fromBase64Encoding (text);
}

juce::ValueTree treeFromXml (const juce::XmlElement& xml)
{
    juce::XmlElement copy (xml);
    removeEncodedAttributes (copy);
    return juce::ValueTree::fromXml (copy);
}
} // namespace vantorelli
