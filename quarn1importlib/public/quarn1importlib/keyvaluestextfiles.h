// The KeyValues text files that the importer keeps for later runs (converted-file caches, list files, name remap
// tables). Plain KeyValues text ends a quoted string at the next double quote, so a name or value that holds one
// cannot be written as it is: such a tree is written with escape sequences after a first line that tells the reader
// to decode them. Every other tree is written as plain text, byte for byte as the KeyValues writer writes it, and a
// plain file with backslashes (written by hand) is never read as escaped.
#pragma once

class KeyValues;
class CUtlBuffer;

// Whether a key name or string value of key, its siblings after it or anything below them holds a double quote.
bool KeyValuesTextHoldsDoubleQuote(KeyValues* key);
// Whether text begins with the line that marks an escaped file.
bool IsEscapedKeyValuesText(const CUtlBuffer& text);
// Reads fileName from pathID into tree (escaped when the file says so); false when it cannot be read or parsed.
bool LoadKeyValuesTextFile(KeyValues* tree, const char* fileName, const char* pathID);
// The text of tree as it is written to a file: plain, or escaped when a name or value holds a double quote.
void ComposeKeyValuesText(KeyValues* tree, CUtlBuffer& text);
// Writes tree to fullPath through the file system (no search path) as ComposeKeyValuesText makes it.
bool WriteKeyValuesTextFile(KeyValues* tree, const char* fullPath);
