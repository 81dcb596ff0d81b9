// Seeds of the entity-lump target with lines far longer than the mutations of small seeds ever grow: chains of
// variable definitions whose names are definitions again, and long lines of quoted, plain, commented and
// substituted tokens. Written to the folder given as the only argument.
#include <cstdio>
#include <string>

namespace
{
bool Write(const std::string& folder, const char* name, const std::string& text)
{
	FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
	if (!file)
		return false;
	const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
	return std::fclose(file) == 0 && ok;
}

std::string Repeat(const std::string& piece, int count)
{
	std::string text;
	text.reserve(piece.size() * size_t(count));
	for (int i = 0; i < count; ++i)
		text += piece;
	return text;
}

// One entity whose only line holds count definitions, each naming the next as its variable.
std::string DefinitionChain(int count, const char* separator)
{
	return "{\n\"classname\" \"info_target\"\n" + Repeat(std::string("$definevariable") + separator, count) +
		"name value\n}\n";
}
} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return 1;
	const std::string folder = argv[1];
	// A chain of a few hundred, of about ten thousand (past what a debug build's stack holds when each link nests)
	// and of about ninety thousand tokens (past an optimised build's).
	bool ok = Write(folder, "chain_short.txt", DefinitionChain(300, " "));
	ok = Write(folder, "chain_10k.txt", DefinitionChain(10000, " ")) && ok;
	ok = Write(folder, "chain_90k_tabs.txt", DefinitionChain(90000, "\t")) && ok;
	// Definitions of quoted names and values, then a line of their substitutions.
	std::string defined;
	for (int i = 0; i < 2000; ++i)
		defined += "$definevariable \"v" + std::to_string(i) + "\" \"" + std::to_string(i) + " 0 0\" ";
	defined += "\n{\n\"classname\" \"light\"\n";
	for (int i = 0; i < 2000; ++i)
		defined += "\"k" + std::to_string(i) + "\" $v" + std::to_string(i) + "$ ";
	ok = Write(folder, "substitutions.txt", defined + "\n}\n") && ok;
	// A long line of plain tokens with block comments and quoted tokens between them.
	ok = Write(folder, "mixed_line.txt",
		"{\n" + Repeat("\"key\" /* c */ plain \"quoted value\" /**/ $definevariable a b ", 8000) + "\n}\n") && ok;
	return ok ? 0 : 1;
}
