// The KeyValues text writer: one tab per level, "key"<TAB><TAB>"value" lines, braces on their own lines. Walks
// the tree with an explicit stack, so a deep tree built in code cannot exhaust the call stack.
#include <plinth0/keyvalues.h>

#include "keyvalues_text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Gathers small pieces and hands them to the sink in large blocks.
class CTextOut
{
public:
	CTextOut(KeyValuesTextSink_t sink, void* context) : m_pfnSink(sink), m_pContext(context) {}
	~CTextOut() { Flush(); }

	void Write(const char* data, std::size_t length)
	{
		if (m_nUsed + length > sizeof(m_Buffer))
		{
			Flush();
			if (length > sizeof(m_Buffer))
			{
				while (length > 0)
				{
					const std::size_t piece = length > 0x40000000 ? 0x40000000 : length;
					m_pfnSink(m_pContext, data, static_cast<int>(piece));
					data += piece;
					length -= piece;
				}
				return;
			}
		}
		std::memcpy(m_Buffer + m_nUsed, data, length);
		m_nUsed += length;
	}
	void Write(char c) { Write(&c, 1); }
	void Tabs(int count)
	{
		for (int i = 0; i < count; ++i)
			Write('\t');
	}
	// Quoted text; with escapes, \ " newline and tab are written so that the reader decodes them back.
	void Quoted(const char* text, std::size_t length, bool escapes)
	{
		Write('"');
		if (!escapes)
		{
			Write(text, length);
		}
		else
		{
			std::size_t run = 0;
			for (std::size_t i = 0; i < length; ++i)
			{
				const char c = text[i];
				const char* escaped = c == '\\'   ? "\\\\"
				                      : c == '"'  ? "\\\""
				                      : c == '\n' ? "\\n"
				                      : c == '\t' ? "\\t"
				                                  : nullptr;
				if (!escaped)
					continue;
				Write(text + run, i - run);
				Write(escaped, 2);
				run = i + 1;
			}
			Write(text + run, length - run);
		}
		Write('"');
	}
	// A value; without escapes, text holding '"' that reads back only as the bracketed bare value it was read as
	// ("[a "b" c]": from '[' to its first ']', not a condition) is written bare, which reads back the same.
	void Value(const char* text, std::size_t length, bool escapes)
	{
		if (!escapes && std::memchr(text, '"', length) && IsBracketValue(text, length))
			Write(text, length);
		else
			Quoted(text, length, escapes);
	}
	static bool IsBracketValue(const char* text, std::size_t length)
	{
		if (length < 2 || text[0] != '[' || std::memchr(text, ']', length) != text + length - 1)
			return false;
		std::size_t i = 1;
		// The reader's blanks and line ends.
		while (i < length && std::strchr(" \t\r\v\f\n", text[i]) && text[i] != 0)
			++i;
		return text[i] != '$' && text[i] != '!';
	}
	void Flush()
	{
		if (m_nUsed)
			m_pfnSink(m_pContext, m_Buffer, static_cast<int>(m_nUsed));
		m_nUsed = 0;
	}

private:
	KeyValuesTextSink_t m_pfnSink;
	void* m_pContext;
	std::size_t m_nUsed = 0;
	char m_Buffer[8192];
};
} // namespace

void KeyValues::WriteRecursive(KeyValuesTextSink_t sink, void* context, int indentLevel, bool escapes) const
{
	if (indentLevel < 0)
		indentLevel = 0;
	CTextOut out(sink, context);
	std::vector<const KeyValues*> open;
	std::string valueText;
	const KeyValues* key = this;
	for (;;)
	{
		const int indent = indentLevel + static_cast<int>(open.size());
		out.Tabs(indent);
		out.Quoted(key->m_pszName, std::strlen(key->m_pszName), escapes);
		if (key->m_iDataType == TYPE_NONE)
		{
			out.Write('\n');
			out.Tabs(indent);
			out.Write("{\n", 2);
			if (key->m_pSub)
			{
				open.push_back(key);
				key = key->m_pSub;
				continue;
			}
			out.Tabs(indent);
			out.Write("}\n", 2);
		}
		else
		{
			char number[400];
			const char* text = number;
			std::size_t length = 0;
			switch (key->m_iDataType)
			{
			case TYPE_STRING:
				text = key->m_pszValue ? key->m_pszValue : "";
				length = std::strlen(text);
				break;
			case TYPE_INT:
				length = static_cast<std::size_t>(std::snprintf(number, sizeof(number), "%d", key->m_iValue));
				break;
			case TYPE_FLOAT:
				length = static_cast<std::size_t>(
				    std::snprintf(number, sizeof(number), "%f", static_cast<double>(key->m_flValue)));
				break;
			case TYPE_UINT64:
				length = static_cast<std::size_t>(
				    std::snprintf(number, sizeof(number), "%llu", static_cast<unsigned long long>(key->m_ullValue)));
				break;
			case TYPE_COLOR:
			{
				const uint32 raw = key->m_uColor;
				length = static_cast<std::size_t>(std::snprintf(number, sizeof(number), "%u %u %u %u", raw & 0xFF,
				                                                (raw >> 8) & 0xFF, (raw >> 16) & 0xFF, raw >> 24));
				break;
			}
			case TYPE_BINARY:
				valueText.clear();
				KeyValuesText::AppendHex(valueText, key->m_pBinary, key->m_nBinarySize);
				text = valueText.data();
				length = valueText.size();
				break;
			default:
				break;
			}
			out.Write("\t\t", 2);
			out.Value(text, length, escapes);
			out.Write('\n');
		}

		// Move on to the next sibling, closing every block whose last child was just written.
		for (;;)
		{
			if (open.empty())
				return;
			if (key->m_pPeer)
			{
				key = key->m_pPeer;
				break;
			}
			key = open.back();
			open.pop_back();
			out.Tabs(indentLevel + static_cast<int>(open.size()));
			out.Write("}\n", 2);
		}
	}
}

void KeyValues::WriteAsText(KeyValuesTextSink_t sink, void* context, int indentLevel, bool withSiblings) const
{
	if (!sink)
		return;
	const bool escapes = m_bHasEscapeSequences;
	for (const KeyValues* key = this; key; key = withSiblings ? key->m_pPeer : nullptr)
		key->WriteRecursive(sink, context, indentLevel, escapes);
}
