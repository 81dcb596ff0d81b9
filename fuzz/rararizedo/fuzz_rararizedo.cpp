// The element file converter's command line. The first byte is the length of the command part, which builds the
// arguments: known and unknown options, values from the registries' names or from the input, and paths that all lie
// in the scratch folder (the input file, the same file by another name, a missing file an output may make, files in
// a missing folder, standard output). The rest of the input is the input file's bytes. The run ends with one of its
// exit codes, and nothing but the named outputs appears in the scratch folder.
#include "../common/fuzzbytereader.h"
#include "../common/fuzzscratch.h"

#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

int RararizedoMain(int argc, char** argv);

namespace
{
const std::string& RararizedoFolder()
{
	static const std::string s_Folder = FuzzScratchFolder("rararizedo");
	return s_Folder;
}

const char* const kOptions[] = {"-i", "-ie", "-o", "-oe", "-of", "-allowdebug", "-testmode", "--help", "-x", ""};
const char* const kEncodings[] = {"keyvalues2", "keyvalues2_flat", "keyvalues2_noids", "binary", "text", "nosuch"};
const char* const kFormats[] = {"dmx", "pcf", "model", "zmap", "movieobjects", "krt_session", "world", "nosuch"};
// Outputs the converter may write, relative to the scratch folder; a missing folder is never made.
const char* const kOutputs[] = {"out.dmx", "out2.pcf", "missing/out.dmx"};
const char* const kAbsent = "absent.dmx";

// A path for -i or -o (bOutput); a file an output may make is named.
std::string PathValue(CFuzzByteReader& in, const std::string& folder, bool bOutput, std::set<std::string>& named)
{
	switch (in.Small(7))
	{
	case 0: return folder + "/in.dmx";
	case 1: return folder + "/./in.dmx"; // the input by another name
	case 2:
		// Missing as an input; written as an output.
		if (bOutput)
			named.insert(kAbsent);
		return folder + "/" + kAbsent;
	case 3: return "-";
	default:
	{
		const char* output = kOutputs[in.Small(3)];
		named.insert(output);
		return folder + "/" + output;
	}
	}
}

std::string TextValue(CFuzzByteReader& in)
{
	std::string text;
	const int length = in.Small(12);
	for (int i = 0; i < length; ++i)
		text += char(in.Byte() | 1); // never a zero byte
	return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 16))
		return 0;
	static const bool s_bReady = [] {
		LoggingSystem_PushLoggingState(false, true);
		const char* modules[] = {QUARN_BIN_DIR};
		Plat_SetModuleSearchPaths(modules, 1);
		// Held for the whole process: the converter loads and unloads the file-system module each run, and the
		// fuzzer keeps reading the coverage counters of every module it has seen.
		int moduleError = 0;
		return Plat_LoadModule("filesystem_stdio", &moduleError) != nullptr;
	}();
	if (!s_bReady)
		std::abort();
	const std::string& folder = RararizedoFolder();
	const size_t commandSize = std::min<size_t>(data[0], size - 1);
	FuzzWriteFile(folder + "/in.dmx", data + 1 + commandSize, size - 1 - commandSize);

	CFuzzByteReader in(data + 1, commandSize);
	std::set<std::string> named;
	std::vector<std::string> args = {"rararizedo"};
	while (in.More() && args.size() < 16)
	{
		const std::string option = kOptions[in.Small(int(sizeof(kOptions) / sizeof(kOptions[0])))];
		args.push_back(option);
		if (!in.More())
			break; // an option without its value
		if (option == "-i" || option == "-o")
			args.push_back(PathValue(in, folder, option == "-o", named));
		else if (option == "-ie" || option == "-oe")
			args.push_back(in.Small(4) ? kEncodings[in.Small(6)] : TextValue(in));
		else if (option == "-of")
			args.push_back(in.Small(4) ? kFormats[in.Small(8)] : TextValue(in));
		else if (option == "" || option == "-x")
			args.push_back(TextValue(in));
	}
	std::vector<char*> argv;
	for (std::string& arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	const int result = RararizedoMain(int(args.size()), argv.data());
	if (result < 0 || result > 4)
		std::abort();

	// Only the input and the outputs named may be there; the outputs go before the next run.
	std::error_code error;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
	{
		const std::string relative = std::filesystem::relative(entry.path(), folder, error).generic_string();
		if (entry.is_directory() || relative == "in.dmx")
			continue;
		if (!named.count(relative))
			std::abort();
	}
	for (const char* output : kOutputs)
		std::filesystem::remove(folder + "/" + output, error);
	std::filesystem::remove(folder + "/" + kAbsent, error);
	if (std::filesystem::exists(folder + "/missing", error))
		std::abort();
	return 0;
}
