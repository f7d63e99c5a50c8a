#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// Readers for XML and encoded blocks that come from outside the plug-in (preset files, host
// chunks, pasted states). They refuse anything that could make the parser open other files,
// recurse without bound or allocate more than the input justifies.
namespace vantorelli
{
// Largest preset file the plug-in reads; real presets are under 2 KB.
inline constexpr juce::int64 maxPresetFileBytes = 256 * 1024;

// Largest binary XML block (a host chunk or a slot state) the plug-in reads; real chunks are
// under 8 KB.
inline constexpr size_t maxBinaryXmlBytes = 2 * 1024 * 1024;

// Most markup ('<' characters) accepted in one document; real presets and chunks hold under 20.
inline constexpr int maxXmlMarkupCount = 256;

// The caps below are sized for the largest state the plug-in itself writes: a host chunk whose
// two slots both hold the longest preset key a presets folder can list (eight folders and a file
// name, 255 bytes each, so 2,299 bytes), each key written twice, with every byte of it escaped
// at worst (a '"' as "&quot;"). That comes to under 64 KB of text, 9,196 references and as many
// '=' characters inside values.

// Most character references ('&') in one document.
inline constexpr int maxXmlReferenceCount = 10 * 1024;

// Most work JUCE's reader may spend on references inside attribute values. It copies the value
// read so far for every reference, so a reference costs as much as the distance back to the
// quote that opened its value; this caps the sum of those distances. The writer's
// largest state needs under 64 M; a reference at the end of a 2 MB value costs 2 M on its own.
inline constexpr juce::int64 maxXmlReferenceWork = juce::int64 { 64 } * 1024 * 1024;

// Most '=' characters (an upper bound on attributes) in one document; real chunks hold under 50
// outside values, and preset keys may hold the rest. Every new attribute name enters JUCE's
// process-wide string pool, at a cost that grows with it.
inline constexpr int maxXmlAttributeCount = 10 * 1024;

// What JUCE's reader spends on the character references inside the text's attribute values: the
// sum of the distances back to the quote that opened each one's value, or more where the text
// leaves the forms the estimate follows. Counting stops once the sum passes maxXmlReferenceWork.
juce::int64 referenceWorkOf (const juce::String& text);

// Parses XML text, refusing document type declarations, stray processing instructions, more
// markup, references or attributes than any of the plug-in's formats holds, and elements that
// repeat an attribute (JUCE's getters read the first, a value tree keeps the last).
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

// Reads JUCE's binary XML form (as written by AudioProcessor::copyXmlToBinary) through parseXmlText.
std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, size_t sizeInBytes);
std::unique_ptr<juce::XmlElement> parseBinaryXml (const juce::MemoryBlock& block);

// The text of a file's bytes: UTF-16 with a byte order mark, else UTF-8 (a leading byte order
// mark dropped, cut at the first zero byte); empty when the UTF-8 is not valid.
juce::String textFromFileData (const juce::MemoryBlock& data);

// Reads a whole regular text file of at most maxBytes; false when it is larger, is not a regular
// file (a folder, a pipe) or cannot be read.
bool readTextFileWithLimit (const juce::File& file, juce::int64 maxBytes, juce::String& text);

// MemoryBlock::fromBase64Encoding, after checking that the declared size fits the text.
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& block);

// ValueTree::fromXml without the "base64:" attribute form, whose decoding trusts the size it declares.
juce::ValueTree treeFromXml (const juce::XmlElement& xml);
} // namespace vantorelli
