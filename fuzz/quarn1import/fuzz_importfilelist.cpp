// The importer's "-usefilelist" file list. The bytes up to the first zero byte are the list's text, the bytes after
// it (at most 16) the filter; with an odd size no list is written, and a list that is missing adds nothing. The
// arguments collected begin with one already there ("models\\a.zmdl"), which is kept first; every argument added
// holds the filter, and no two arguments are alike in letter case.
#include "importfuzzenv.h"

#include "importfilelist.h"

#include <plinth0/strtools_text.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	static const bool s_bReady = importfuzz::SetUp();
	if (!s_bReady)
		std::abort();
	const char* text = reinterpret_cast<const char*>(data);
	const size_t textSize = strnlen(text, size);
	std::string filter;
	if (textSize < size)
		filter.assign(text + textSize + 1, std::min<size_t>(size - textSize - 1, 16));
	filter.resize(std::strlen(filter.c_str())); // the switch's value is a C string
	const bool written = (size & 1) == 0;
	const std::string listPath = importfuzz::Path("new/content/quarn2mod/importlist.txt");
	if (written)
		importfuzz::Write("new/content/quarn2mod/importlist.txt", text, textSize);
	else
		std::remove(listPath.c_str());

	CUtlVector<CUtlString> args;
	args.AddToTail(CUtlString("models\\a.zmdl"));
	const int result = CollectFileListArguments("importlist.txt", filter.c_str(), args);
	if (result != 0 && result != -1)
		std::abort();
	if (args.Count() < 1 || std::strcmp(args[0].Get(), "models\\a.zmdl") != 0)
		std::abort();
	if ((!written || result != 0) && args.Count() != 1)
		std::abort(); // a missing or unreadable list adds nothing
	for (int i = 1; i < args.Count(); ++i)
	{
		if (!filter.empty() && !Z_stristr_fast(args[i].Get(), filter.c_str()))
			std::abort();
		for (int k = 0; k < i; ++k)
			if (Z_stricmp_fast(args[k].Get(), args[i].Get()) == 0)
				std::abort();
	}
	return 0;
}
