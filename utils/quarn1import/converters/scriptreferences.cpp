#include "scriptreferences.h"

#include <quarn1importlib/pathmapping.h>

#include <plinth0/bufferstring.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

#include <cstring>

namespace scriptconv
{
namespace
{
const char* NewExtensionFor(const char* extension, int kinds)
{
	if ((kinds & REFERENCE_MATERIALS) && Z_stricmp_fast(extension, "zmt") == 0)
		return "zmat";
	if ((kinds & REFERENCE_MODELS) && Z_stricmp_fast(extension, "mdl") == 0)
		return "zmdl";
	return nullptr;
}

// The KeyValues reader's blanks (a zero byte among them) and line end.
bool IsReaderBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\0' || c == '\n';
}

bool IsBareTokenEnd(char c)
{
	return IsReaderBlank(c) || c == '"' || c == '{' || c == '}';
}

std::string DecodeEscapes(const char* text, int length)
{
	std::string decoded;
	decoded.reserve(std::size_t(length));
	for (int i = 0; i < length; ++i)
	{
		if (text[i] == '\\' && i + 1 < length)
		{
			const char next = text[i + 1];
			const char plain = next == 'n' ? '\n' : next == 't' ? '\t' : (next == '\\' || next == '"') ? next : 0;
			if (plain)
			{
				decoded += plain;
				++i;
				continue;
			}
		}
		decoded += text[i];
	}
	return decoded;
}

void AppendEncoded(std::string& out, const char* text)
{
	for (const char* c = text; *c; ++c)
	{
		switch (*c)
		{
		case '\\':
			out += "\\\\";
			break;
		case '"':
			out += "\\\"";
			break;
		case '\n':
			out += "\\n";
			break;
		case '\t':
			out += "\\t";
			break;
		default:
			out += *c;
			break;
		}
	}
}
} // namespace

bool MapAssetReference(const char* text, const ReferenceRewrite_t& rules, CBufferString& out)
{
	if (!text || !text[0])
		return false;
	const char* extension = Z_GetFileExtension(text);
	if (!extension)
		return false;
	const char* newExtension = NewExtensionFor(extension, rules.m_nKinds);
	// A bare ".zmt" or a folder ending in ".mdl/" names no file.
	const char* fileName = Z_UnqualifiedFileName(text);
	if (!newExtension || !fileName[0] || fileName == extension - 1)
		return false;

	CBufferString mapped;
	const bool material = newExtension[2] == 'a'; // "zmat"
	if (material && Z_strnicmp_fast(text, "materials/", 10) != 0 && Z_strnicmp_fast(text, "materials\\", 10) != 0)
	{
		mapped.Set("materials/");
		mapped.Append(text[0] == '/' || text[0] == '\\' ? text + 1 : text);
	}
	else
		mapped.Set(text);
	NormalizeQuarn2FileName(mapped, newExtension);
	mapped.FixSlashes('/');
	out.Set(mapped.Get());
	return true;
}

namespace
{
// A quoted token holding a zero byte names no file: mapping it by its text up to the zero would drop the rest.
bool MapToken(const std::string& token, const ReferenceRewrite_t& rules, CBufferString& mapped)
{
	return token.find('\0') == std::string::npos && MapAssetReference(token.c_str(), rules, mapped) &&
	       token != mapped.Get();
}

enum ReaderState_t
{
	EXPECT_KEY,
	EXPECT_VALUE,
	AFTER_VALUE, // a condition may follow
};

// A word or quoted text read in a state: a key, then its value.
ReaderState_t NextState(ReaderState_t state)
{
	return state == EXPECT_VALUE ? AFTER_VALUE : EXPECT_VALUE;
}

// At a '[': a condition when its first non-blank character is '$' or '!'.
bool IsConditionStart(const char* text, int at, int length)
{
	int p = at + 1;
	while (p < length && IsReaderBlank(text[p]))
		++p;
	return p < length && (text[p] == '$' || text[p] == '!');
}
} // namespace

int RewriteKeyValuesReferences(const char* text, int length, const ReferenceRewrite_t& rules, std::string& out)
{
	out.clear();
	out.reserve(std::size_t(length) + 64);
	int changed = 0;
	CBufferString mapped;
	// Where the reader stands decides what a '[' starts; keys and values are rewritten alike.
	ReaderState_t state = EXPECT_KEY;
	int i = 0;
	while (i < length)
	{
		const char c = text[i];
		if (c == '/' && i + 1 < length && text[i + 1] == '/')
		{
			const char* end = static_cast<const char*>(std::memchr(text + i, '\n', std::size_t(length - i)));
			const int stop = end ? int(end - text) : length;
			out.append(text + i, std::size_t(stop - i));
			i = stop;
			continue;
		}
		if (c == '"')
		{
			int end = i + 1;
			while (end < length && text[end] != '"')
				end += (rules.m_bEscapes && text[end] == '\\' && end + 1 < length) ? 2 : 1;
			const int contentLength = end - (i + 1);
			const std::string content = rules.m_bEscapes ? DecodeEscapes(text + i + 1, contentLength)
			                                             : std::string(text + i + 1, std::size_t(contentLength));
			if (MapToken(content, rules, mapped))
			{
				out += '"';
				if (rules.m_bEscapes)
					AppendEncoded(out, mapped.Get());
				else
					out += mapped.Get();
				++changed;
				if (end < length)
					out += '"';
			}
			else
				out.append(text + i, std::size_t((end < length ? end + 1 : end) - i));
			i = end < length ? end + 1 : end;
			state = NextState(state);
			continue;
		}
		if (c == '{' || c == '}')
		{
			out += c;
			++i;
			state = EXPECT_KEY;
			continue;
		}
		if (IsBareTokenEnd(c))
		{
			out += c;
			++i;
			continue;
		}
		// After a key, '[' starts a condition (which leads to a block) or a bracketed value ("[1 0 0]"); after a
		// value, a condition. Either runs to its closing bracket, blanks and quotes included, as the KeyValues
		// reader reads it, names no file and is copied as it is. Anywhere else '[' is part of a word.
		const bool condition = c == '[' && IsConditionStart(text, i, length);
		if (c == '[' && (state == EXPECT_VALUE || (state == AFTER_VALUE && condition)))
		{
			const char* close = static_cast<const char*>(std::memchr(text + i, ']', std::size_t(length - i)));
			const int stop = close ? int(close - text) + 1 : length;
			out.append(text + i, std::size_t(stop - i));
			i = stop;
			state = condition ? (state == EXPECT_VALUE ? EXPECT_VALUE : EXPECT_KEY) : AFTER_VALUE;
			continue;
		}
		// A bare word also ends where a comment starts, as it does for the KeyValues reader.
		int end = i;
		while (end < length && !IsBareTokenEnd(text[end]) &&
		       !(text[end] == '/' && end + 1 < length && text[end + 1] == '/'))
			++end;
		const std::string token(text + i, std::size_t(end - i));
		if (MapToken(token, rules, mapped))
		{
			out += mapped.Get();
			++changed;
		}
		else
			out += token;
		i = end;
		state = NextState(state);
	}
	return changed;
}
} // namespace scriptconv
