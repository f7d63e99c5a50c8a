#include "processor/SafeXml.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vantorelli
{
namespace
{
    // A light scan ahead of the parser: JUCE's parser recurses once per nesting level and
    // expands entities from an internal DTD, so deep nesting and declarations are refused up front.
    class StructureScanner
    {
    public:
        StructureScanner (const char* start, size_t size) : p (start), end (start + size) {}

        bool isSafe()
        {
            int depth = 0;

            while (p < end)
            {
                if (*p != '<')
                {
                    ++p;
                    continue;
                }

                if (startsWith ("<!--"))      { if (! skipPast ("-->")) return true; continue; }
                if (startsWith ("<![CDATA[")) { if (! skipPast ("]]>")) return true; continue; }
                if (startsWith ("<?"))        { if (! skipPast ("?>")) return true; continue; }
                if (startsWith ("<!"))        return false; // document type or entity declarations

                if (startsWith ("</"))
                {
                    --depth;
                    if (! skipPast (">"))
                        return true;
                    continue;
                }

                const auto* tagEnd = findEndOfTag (p + 1);
                if (tagEnd == nullptr)
                    return true; // unterminated: the parser rejects it on its own

                const bool selfClosing = tagEnd[-1] == '/';
                if (! selfClosing && ++depth > maxXmlNestingDepth)
                    return false;

                p = tagEnd + 1;
            }

            return true;
        }

    private:
        bool startsWith (const char* s) const noexcept
        {
            const auto n = std::strlen (s);
            return static_cast<size_t> (end - p) >= n && std::memcmp (p, s, n) == 0;
        }

        bool skipPast (const char* s) noexcept
        {
            const auto n = std::strlen (s);
            for (const char* q = p + 1; q + n <= end; ++q)
            {
                if (std::memcmp (q, s, n) == 0)
                {
                    p = q + n;
                    return true;
                }
            }
            p = end;
            return false;
        }

        // The closing '>' of a start tag, skipping quoted attribute values.
        const char* findEndOfTag (const char* q) const noexcept
        {
            char quote = 0;
            for (; q < end; ++q)
            {
                if (quote != 0)
                {
                    if (*q == quote)
                        quote = 0;
                }
                else if (*q == '"' || *q == '\'')
                {
                    quote = *q;
                }
                else if (*q == '>')
                {
                    return q;
                }
            }
            return nullptr;
        }

        const char* p;
        const char* end;
    };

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

    // JUCE's reader steps one past a hexadecimal character reference that runs into the end of
    // the text, and from there reads beyond the buffer.
    bool endsInsideHexReference (const char* start, size_t size) noexcept
    {
        auto p = start + size;
        while (p > start && juce::CharacterFunctions::getHexDigitValue (static_cast<juce::uint8> (p[-1])) >= 0)
            --p;

        return p - start >= 3 && p[-3] == '&' && p[-2] == '#' && (p[-1] == 'x' || p[-1] == 'X');
    }

    void removeEncodedAttributes (juce::XmlElement& xml)
    {
        for (int i = xml.getNumAttributes(); --i >= 0;)
        {
            const auto name = xml.getAttributeName (i);
            if (name.startsWith ("base64:"))
                xml.removeAttribute (name);
        }

        for (auto* child : xml.getChildIterator())
            removeEncodedAttributes (*child);
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto size = std::strlen (utf8);
    if (endsInsideHexReference (utf8, size) || ! StructureScanner (utf8, size).isSafe())
        return {};

    // Parsed from text with no input source: the parser has no way to open other files.
    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, size_t sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356; // AudioProcessor::copyXmlToBinary's header

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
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

bool readTextFileWithLimit (const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    text = {};

    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::MemoryBlock data;
    const auto bytesRead = in.readIntoMemoryBlock (data, static_cast<ssize_t> (maxBytes + 1));
    if (static_cast<juce::int64> (bytesRead) > maxBytes)
        return false; // grew while we were reading

    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const bool utf16 = bytesRead >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
    text = utf16 ? juce::String::createStringFromData (data.getData(), static_cast<int> (bytesRead))
                 : textFromUTF8 (data.getData(), bytesRead);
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
