// Command lines of arbitrary arguments (zero bytes separate them; the first byte chooses a customer machine):
// the platform's command line and every query on it, then the importer's option walk, its file arguments and its
// decision whether there is work to do. Checked: the stored arguments are the given ones, a switch is found at or
// before its own place, and the walk's first file argument lies inside the argument list.
#include "importercommandline.h"

#include <plinth0/commandline.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Switches the importer and the application frame ask for, so the queries reach their value paths.
const char* const kKnownSwitches[] = {"-game", "-gameinfodir", "-contentdir", "-addon", "-fullimport", "-filelist",
                                      "-v", "-nop4", "-workshop", "-maps", "-clean", "-adapter", "-threads"};

void QueryCommandLine(ICommandLine* line, const std::vector<std::string>& args)
{
	if (line->ParmCount() != int(args.size()))
		std::abort();
	for (int i = 0; i < int(args.size()); ++i)
	{
		if (std::strcmp(line->GetParm(i), args[size_t(i)].c_str()) != 0)
			std::abort();
		const CUtlStringToken token(args[size_t(i)].c_str());
		if (!token.IsValid())
			continue;
		const int found = line->FindParm(token);
		// The first argument with this token: never after this one (index 0, the program, is not searched).
		if (i > 0 && (found < 1 || found > i))
			std::abort();
		line->ParmValue(token, "");
		line->ParmValueInt(token, 7);
		line->ParmValueFloat(token, 0.5f);
	}
	for (const char* name : kKnownSwitches)
	{
		const CUtlStringToken token(name);
		line->ParmValue(token, nullptr);
		line->ParmValueInt(token, -1);
		line->ParmValueFloat(token, -1.0f);
	}
	line->GetParm(-1);
	line->GetParm(int(args.size()));
	line->GetCmdLine();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0 || size > 4096)
		return 0;
	const bool customerMachine = (data[0] & 1) != 0;
	std::vector<std::string> args(1, "quarn1import");
	args.emplace_back();
	for (size_t i = 1; i < size; ++i)
	{
		if (data[i] == 0)
			args.emplace_back();
		else
			args.back() += char(data[i]);
	}
	std::vector<const char*> argv;
	for (const std::string& arg : args)
		argv.push_back(arg.c_str());

	ICommandLine* line = CommandLine();
	line->CreateCmdLine(int(argv.size()), argv.data());
	QueryCommandLine(line, args);
	line->AppendParm("-appended", "value");
	if (line->ParmCount() != int(args.size()) + 2)
		std::abort();
	line->GetCmdLine();

	CUtlVector<CUtlString> walked;
	for (const std::string& arg : args)
		walked.AddToTail(CUtlString(arg.c_str()));
	ImporterCommandLine_t options;
	WalkImporterOptions(walked, options, customerMachine);
	if (options.m_nFirstFileArg < 0 || options.m_nFirstFileArg > walked.Count())
		std::abort();
	CUtlVector<CUtlString> fileArgs;
	CollectFileArguments(walked, options.m_nFirstFileArg, fileArgs);
	if (fileArgs.Count() > walked.Count() - options.m_nFirstFileArg)
		std::abort();
	HasWorkToDo(options, fileArgs.Count(), customerMachine);
	return 0;
}
