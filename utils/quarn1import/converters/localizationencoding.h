// The encodings localization files come in: UTF-8, or UTF-16 of either byte order, with or without a byte-order
// mark. The converters edit UTF-8 text and write the result back in the form the old file had.
#pragma once

#include <string>

class CBufferString;

namespace textconv
{
enum class TextEncoding_t
{
	Utf8,
	Utf16LittleEndian,
	Utf16BigEndian,
};

struct TextForm_t
{
	TextEncoding_t m_eEncoding = TextEncoding_t::Utf8;
	bool m_bByteOrderMark = false; // UTF-16 only; a UTF-8 mark stays part of the text
};

// The form of the bytes: UTF-16 when they start with its byte-order mark, or, without one, when one of the first two
// bytes is 0 and the other is not (text of the KeyValues reader never holds a 0 byte, so UTF-8 never starts so).
TextForm_t DetectTextForm(const unsigned char* bytes, int size);

// The UTF-16 bytes (mark excluded) as UTF-8 into utf8. False, with the reason in error, for an odd number of bytes
// (a cut file) or a surrogate without its partner.
bool DecodeUtf16(const unsigned char* bytes, int size, const TextForm_t& form, std::string& utf8, CBufferString& error);

// UTF-8 text as UTF-16 of the form into bytes, the mark first when the form has one. False, with the reason in
// error, for bytes that are not UTF-8.
bool EncodeUtf16(const char* utf8, int length, const TextForm_t& form, std::string& bytes, CBufferString& error);
} // namespace textconv
