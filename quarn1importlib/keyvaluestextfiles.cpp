/*
 * Reads and writes KeyValues trees as text, with escape sequences only where a double quote in the
 * tree calls for them. ComposeKeyValuesText searches the tree and puts a marker line first when it
 * finds a quote; LoadKeyValuesTextFile looks for that line and sets the parser to match. Writer
 * and reader must agree on the marker's exact bytes. Both turn the tree's escape flag off when
 * they are done, whatever it was before.
 */
#include <quarn1importlib/keyvaluestextfiles.h>

#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>

#include <cstring>

namespace
{
constexpr char kEscapedLine[] = "// escaped\n";
// The terminating zero is left out, as it must be neither written nor compared.
constexpr int kEscapedLineLength = int(sizeof(kEscapedLine) - 1);
} // namespace

bool KeyValuesTextHoldsDoubleQuote(KeyValues* key)
{
	// Walks the siblings and recurses into blocks, so the names and values of the whole tree are
	// covered, siblings of the root included.
	for (; key; key = key->GetNextKey())
	{
		if (std::strchr(key->GetName(), '"'))
			return true;
		if (KeyValues* sub = key->GetFirstSubKey())
		{
			if (KeyValuesTextHoldsDoubleQuote(sub))
				return true;
		}
		else if (std::strchr(key->GetString(), '"'))
			return true;
	}
	return false;
}

bool IsEscapedKeyValuesText(const CUtlBuffer& text)
{
	// The length is tested first so that memcmp does not read past the end of a short or empty
	// buffer.
	return text.TellPut() >= kEscapedLineLength &&
	       std::memcmp(text.Base(), kEscapedLine, size_t(kEscapedLineLength)) == 0;
}

bool LoadKeyValuesTextFile(KeyValues* tree, const char* fileName, const char* pathID)
{
	if (!tree || !fileName || !g_pFullFileSystem)
		return false;
	CUtlBuffer text;
	const bool read = g_pFullFileSystem->ReadFile(fileName, pathID, text);
	// Has to be set before parsing. Text without the marker is parsed with escapes off, so a
	// backslash in an old path stays a plain character.
	tree->UsesEscapeSequences(read && IsEscapedKeyValuesText(text));
	const bool loaded = read && tree->LoadFromBuffer(fileName, text, g_pFullFileSystem, pathID);
	tree->UsesEscapeSequences(false);
	return loaded;
}

void ComposeKeyValuesText(KeyValues* tree, CUtlBuffer& text)
{
	if (!tree)
		return;
	const bool escaped = KeyValuesTextHoldsDoubleQuote(tree);
	if (escaped)
		text.Put(kEscapedLine, kEscapedLineLength);
	tree->UsesEscapeSequences(escaped);
	tree->RecursiveSaveToFile(text, 0);
	tree->UsesEscapeSequences(false);
}

bool WriteKeyValuesTextFile(KeyValues* tree, const char* fullPath)
{
	if (!tree || !fullPath || !g_pFullFileSystem)
		return false;
	CUtlBuffer text;
	ComposeKeyValuesText(tree, text);
	return text.IsValid() && g_pFullFileSystem->WriteFile(fullPath, nullptr, text);
}
