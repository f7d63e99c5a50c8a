#include "platform/SafeXml.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace vantorelli
{
namespace
{
    // Checks ahead of JUCE's parser, each for a way its reader fails on hostile text:
    // - it recurses once per nested element, so the amount of markup is bounded;
    // - it expands entities from a document type declaration, recursively;
    // - it loops forever on a processing instruction followed by text inside an element,
    //   so only the leading XML declaration may be one;
    // - it steps past the end of the text on a hexadecimal character reference cut short by it.
    // - it copies an attribute value once per character reference, and adds every attribute
    //   name to a process-wide pool, so references, their work and attributes are bounded too.
    //   A value holds no character of its own quote, so it opened at the last '"' or '\'' before
    //   a reference: the earlier of the two bounds what the reference costs, without parsing.
    bool isSafeToParse (const juce::String& text)
    {
        int markup = 0, references = 0, assignments = 0;
        juce::int64 position = 0, lastDoubleQuote = -1, lastSingleQuote = -1, referenceWork = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++position)
        {
            const auto c = p.getAndAdvance();

            if (c == '"')
                lastDoubleQuote = position;
            else if (c == '\'')
                lastSingleQuote = position;
            else if ((c == '<' && ++markup > maxXmlMarkupCount) || (c == '=' && ++assignments > maxXmlAttributeCount))
                return false;
            else if (c == '&')
            {
                if (++references > maxXmlReferenceCount)
                    return false;

                const auto opened = lastDoubleQuote < 0 ? lastSingleQuote
                                  : lastSingleQuote < 0 ? lastDoubleQuote
                                                        : std::min (lastDoubleQuote, lastSingleQuote);
                if (opened >= 0 && (referenceWork += position - opened) > maxXmlReferenceWork)
                    return false;
            }
        }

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
