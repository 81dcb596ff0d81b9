// rararizedo -i <input> -ie <encoding> -o <output> -oe <encoding> -of <format> [-allowdebug] [-testmode]
// The output "-" is standard output (messages then go to standard error); --help lists the encodings and formats.
// Exit codes: 0 converted (or help shown), 1 bad command line (output naming the input included), 2 read failed, 3 the
// graph cannot be brought up to date (a step failed, or no steps reach the format), 4 write failed.
// The graph is read as untyped elements, which is what lets the update steps change element types.
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmformatupdaters.h>
#include <dmserializers/dmserializers.h>

#include <plinth0/consolelogginglistener.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/utlbuffer.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace
{
// The file-system module for the run. It is released before main returns, so nothing of it is left for static
// tear-down to reach.
class CFileSystemModule
{
public:
	CFileSystemModule()
	{
		int moduleError = 0;
		m_Module = Plat_LoadModule("filesystem_stdio", &moduleError);
		if (CreateInterfaceFn factory = m_Module ? Plat_GetModuleInterfaceFactory(m_Module) : nullptr)
			g_pFullFileSystem = static_cast<IFileSystem*>(factory(FILESYSTEM_INTERFACE_VERSION, nullptr));
	}
	~CFileSystemModule()
	{
		g_pFullFileSystem = nullptr;
		if (m_Module)
			Plat_UnloadModule(m_Module);
	}
	CFileSystemModule(const CFileSystemModule&) = delete;
	CFileSystemModule& operator=(const CFileSystemModule&) = delete;

private:
	PlatModule_t m_Module = nullptr;
};

// Releases every element the conversion made before the program ends, so the data model has nothing left to report
// as leaked when it goes.
class CElementCleanup
{
public:
	~CElementCleanup()
	{
		for (int i = g_pDataModel->GetFileCount() - 1; i >= 0; --i)
			g_pDataModel->RemoveFileId(g_pDataModel->GetFileId(i));
		CUtlVector<DmElementHandle_t> rest;
		for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
			 h = g_pDataModel->NextAllocatedElement(h))
			rest.AddToTail(h);
		for (int i = 0; i < rest.Count(); ++i)
			if (g_pDataModel->GetElement(rest[i]))
				g_pDataModel->DeleteElement(rest[i], 0);
	}
};

// True when both names lead to one file (an output that does not exist yet is compared by its full path).
bool SameFile(const char* a, const char* b)
{
	std::error_code error;
	if (std::filesystem::equivalent(a, b, error))
		return true;
	const std::filesystem::path fullA = std::filesystem::weakly_canonical(a, error);
	if (error)
		return false;
	const std::filesystem::path fullB = std::filesystem::weakly_canonical(b, error);
	return !error && fullA == fullB;
}

constexpr const char* kUsage =
	"usage: rararizedo -i <input> [-ie <encoding>] -o <output> -oe <encoding> -of <format>\n";

// The usage with what the registries hold, on standard output: asked for, it is the program's output.
void PrintHelp()
{
	std::printf("%s", kUsage);
	std::printf("  -i    the DMX file to read; -ie names its encoding when its header does not\n"
	            "  -o    the file to write, or - for standard output\n"
	            "  -oe   the encoding to write\n"
	            "  -of   the format to bring the file up to\n");
	std::printf("encodings:\n");
	for (int i = 0; i < g_pDmxFileIO->GetEncodingCount(); ++i)
	{
		const char* name = g_pDmxFileIO->GetEncodingName(i);
		const IDmSerializer* pEncoding = g_pDmxFileIO->FindSerializer(name);
		std::printf("  %-18s %s%s\n", name, pEncoding ? pEncoding->GetDescription() : "",
		            g_pDmxFileIO->IsEncodingBinary(name) ? " (binary)" : "");
	}
	std::printf("formats:\n");
	for (int i = 0; i < g_pDmxFileIO->GetFormatCount(); ++i)
	{
		const char* name = g_pDmxFileIO->GetFormatName(i);
		const IDmFormatUpdater* pFormat = g_pDmxFileIO->FindFormatUpdater(name);
		std::printf("  %-18s %s (version %d, .%s files, written as %s by default)\n", name,
		            pFormat ? pFormat->GetDescription() : "", pFormat ? pFormat->GetCurrentVersion() : 0,
		            pFormat ? pFormat->GetExtension() : "", pFormat ? pFormat->GetDefaultEncoding() : "");
	}
}

// While the converted file goes to standard output, every message goes to standard error, so that nothing is mixed
// into the file's bytes.
class CMessagesToStandardError
{
public:
	CMessagesToStandardError() : m_Listener(stderr)
	{
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(&m_Listener);
	}
	~CMessagesToStandardError()
	{
		LoggingSystem_FlushListeners();
		LoggingSystem_PopLoggingState(false);
	}
	CMessagesToStandardError(const CMessagesToStandardError&) = delete;
	CMessagesToStandardError& operator=(const CMessagesToStandardError&) = delete;

private:
	CSimpleLoggingListener m_Listener;
};

bool WriteToStandardOutput(const char* encoding, const char* format, CDmElement* pRoot)
{
	CUtlBuffer out(0, 0, g_pDmxFileIO->IsEncodingBinary(encoding) ? 0 : CUtlBuffer::TEXT_BUFFER);
	if (!g_pDmxFileIO->Serialize(out, encoding, format, pRoot->GetHandle()))
		return false;
	const size_t size = static_cast<size_t>(out.TellMaxPut());
	return (size == 0 || std::fwrite(out.Base(), 1, size, stdout) == size) && std::fflush(stdout) == 0;
}

int Run(int argc, char** argv)
{
	const char* input = nullptr;
	const char* inEncoding = nullptr;
	const char* output = nullptr;
	const char* outEncoding = nullptr;
	const char* outFormat = nullptr;
	bool help = false;
	for (int i = 1; i < argc; ++i)
	{
		const char* arg = argv[i];
		const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
		if (!std::strcmp(arg, "-allowdebug") || !std::strcmp(arg, "-testmode"))
			continue;
		if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-help") || !std::strcmp(arg, "-h"))
		{
			help = true;
			continue;
		}
		const char** pTarget = !std::strcmp(arg, "-i")    ? &input
		                       : !std::strcmp(arg, "-ie") ? &inEncoding
		                       : !std::strcmp(arg, "-o")  ? &output
		                       : !std::strcmp(arg, "-oe") ? &outEncoding
		                       : !std::strcmp(arg, "-of") ? &outFormat
		                                                  : nullptr;
		if (!pTarget || !next)
		{
			std::fprintf(stderr, "rararizedo: unknown or incomplete option '%s'\n", arg);
			return 1;
		}
		*pTarget = next;
		++i;
	}
	if (help)
	{
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
		PrintHelp();
		return 0;
	}
	if (!input || !output || !outEncoding || !outFormat)
	{
		std::fprintf(stderr, "%s", kUsage);
		std::fprintf(stderr, "rararizedo --help lists the encodings and formats\n");
		return 1;
	}
	const bool toStandardOutput = std::strcmp(output, "-") == 0;
	if (!toStandardOutput && SameFile(input, output))
	{
		std::fprintf(stderr, "rararizedo: the output '%s' is the input file\n", output);
		return 1;
	}
	std::optional<CMessagesToStandardError> messagesToStandardError;
	if (toStandardOutput)
		messagesToStandardError.emplace();
	// Before any element exists: the update steps change element types, which only untyped elements allow.
	g_pDataModel->SetOnlyCreateUntypedElements(true, true);
	CFileSystemModule fileSystem;
	InstallDmElementFactories();
	// Installation makes the "DmElement" class the default factory, which names every element it makes
	// "DmElement"; untyped elements must keep the type names of the file, so the plain default comes back.
	g_pDataModel->SetDefaultElementFactory(nullptr, true);
	InstallDmxEncodings();
	InstallDmxFormatUpdaters();
	g_pDataModel->SetUndoEnabled(false);
	CElementCleanup cleanup;
	// Only registered names are accepted.
	if ((inEncoding && !g_pDmxFileIO->FindSerializer(inEncoding)) || !g_pDmxFileIO->FindSerializer(outEncoding))
	{
		std::fprintf(stderr, "rararizedo: unknown encoding '%s'\n",
			g_pDmxFileIO->FindSerializer(outEncoding) ? inEncoding : outEncoding);
		return 1;
	}
	IDmFormatUpdater* pFormat = g_pDmxFileIO->FindFormatUpdater(outFormat);
	if (!pFormat)
	{
		std::fprintf(stderr, "rararizedo: unknown format '%s'\n", outFormat);
		return 1;
	}
	CDmElement* pRoot = nullptr;
	DmxHeader_t header;
	const DmFileHandle_t file =
		g_pDmxFileIO->RestoreFromFile(input, nullptr, inEncoding, &pRoot, CR_DELETE_NEW, &header, DMX_READ_AS_IS);
	if (file == DMFILEID_INVALID || !pRoot)
	{
		std::fprintf(stderr, "rararizedo: unable to read '%s'\n", input);
		return 2;
	}
	// An encoding without a header says itself which format and version its files hold.
	if (const IDmSerializer* pRead = g_pDmxFileIO->FindSerializer(header.encodingName);
		pRead && !pRead->StoresVersionInFile())
	{
		std::snprintf(header.formatName, sizeof(header.formatName), "%s",
			pRead->GetImportedFormat() ? pRead->GetImportedFormat() : "");
		header.nFormatVersion = pRead->GetImportedVersion();
	}
	// The graph is read as it is. A legacy file goes through the legacy updaters to the last legacy version and
	// then through the "dmx" steps; any other file through the requested format's steps from its version.
	const bool bLegacy = CDmxFileIO::IsLegacyFormat(header.formatName);
	if (bLegacy)
	{
		if (std::strcmp(outFormat, "dmx") != 0)
		{
			std::fprintf(stderr, "rararizedo: cannot update '%s' from legacy format %s to %s (only to dmx)\n", input,
				header.formatName, outFormat);
			return 3;
		}
		IDmLegacyUpdater* pLegacy = g_pDmxFileIO->FindLegacyUpdater(header.formatName);
		if (pLegacy && !pLegacy->Update(&pRoot))
		{
			std::fprintf(stderr, "rararizedo: cannot update '%s': legacy update from %s failed\n", input,
				header.formatName);
			return 3;
		}
	}
	const int version = bLegacy ? 0 : header.nFormatVersion;
	if (version != pFormat->GetCurrentVersion() && !pFormat->Update(&pRoot, version))
	{
		const CDmFormatUpdater* pSteps = dynamic_cast<const CDmFormatUpdater*>(pFormat);
		const int failedStep = pSteps ? pSteps->GetFailedStep() : 0;
		if (failedStep > 0)
			std::fprintf(stderr, "rararizedo: cannot update '%s': update step %d of format %s (version %d to %d) failed\n",
				input, failedStep, outFormat, failedStep, failedStep + 1);
		else
			std::fprintf(stderr, "rararizedo: cannot update '%s' from format %s version %d to %s version %d\n", input,
				header.formatName, version, outFormat, pFormat->GetCurrentVersion());
		return 3;
	}
	if (toStandardOutput)
	{
		if (!WriteToStandardOutput(outEncoding, outFormat, pRoot))
		{
			std::fprintf(stderr, "rararizedo: unable to write to standard output\n");
			return 4;
		}
		std::fprintf(stderr, "rararizedo: wrote standard output (%s, %s %d)\n", outEncoding, outFormat,
		             pFormat->GetCurrentVersion());
		return 0;
	}
	if (!g_pDmxFileIO->SaveToFile(output, nullptr, outEncoding, outFormat, pRoot))
	{
		std::fprintf(stderr, "rararizedo: unable to write '%s'\n", output);
		return 4;
	}
	std::printf("rararizedo: wrote '%s' (%s, %s %d)\n", output, outEncoding, outFormat, pFormat->GetCurrentVersion());
	return 0;
}
} // namespace

int main(int argc, char** argv)
{
	return Run(argc, argv);
}
