// The module loaded from beside this program, over a scratch tree made at start-up.
#include "../common/benchtempdir.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <plinth0/filesystem.h>
#include <plinth0/pathcase.h>
#include <plinth0/plat_module.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstreambuffer.h>

namespace
{
constexpr int kFileBytes = 8 << 20;
constexpr int kFindFiles = 2000;

struct Tree
{
	Tree()
	{
		root = MakeBenchTempDir("fs_bench");
		fs = static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		g_pFullFileSystem = fs;
		std::string data(kFileBytes, '\0');
		for (int i = 0; i < kFileBytes; ++i)
			data[std::size_t(i)] = char(i * 31);
		FILE* f = std::fopen((root + "/big.bin").c_str(), "wb");
		std::fwrite(data.data(), 1, data.size(), f);
		std::fclose(f);
		::mkdir((root + "/many").c_str(), 0777);
		for (int i = 0; i < kFindFiles; ++i)
		{
			FILE* g = std::fopen((root + "/many/File_" + std::to_string(i) + ".txt").c_str(), "wb");
			std::fclose(g);
		}
	}
	std::string root; // removed at exit with everything in it
	IFileSystem* fs = nullptr;
};

Tree& TheTree()
{
	static Tree tree;
	return tree;
}

// The bytes the tree's big file was written with.
bool MatchesBigFile(const char* data, std::size_t size)
{
	if (size != std::size_t(kFileBytes))
		return false;
	for (int i = 0; i < kFileBytes; ++i)
	{
		if (data[std::size_t(i)] != char(i * 31))
			return false;
	}
	return true;
}

// What a find over the tree's folder of 2,000 files lists; checked once before a find case is timed.
int CountFinds(IFileSystem* fs, const std::string& wildcard)
{
	int count = 0;
	FileFindHandle_t handle;
	for (const char* name = fs->FindFirst(wildcard.c_str(), &handle); name; name = fs->FindNext(handle))
		count += fs->FindIsDirectory(handle) ? 0 : 1;
	fs->FindClose(handle);
	return count;
}

void BM_StreamBufferRead(benchmark::State& state)
{
	Tree& tree = TheTree();
	const std::string path = tree.root + "/big.bin";
	std::vector<char> chunk(std::size_t(state.range(0)));
	{
		std::vector<char> all;
		CUtlStreamBuffer reader(path.c_str(), nullptr, CUtlBuffer::READ_ONLY);
		for (int done = 0; done < kFileBytes; done += int(chunk.size()))
		{
			reader.Get(chunk.data(), int(chunk.size()));
			all.insert(all.end(), chunk.begin(), chunk.end());
		}
		if (!MatchesBigFile(all.data(), all.size()))
			return state.SkipWithError("the stream buffer reads other bytes than the file holds");
	}
	for (auto _ : state)
	{
		CUtlStreamBuffer reader(path.c_str(), nullptr, CUtlBuffer::READ_ONLY);
		int64 sum = 0;
		for (int done = 0; done < kFileBytes; done += int(chunk.size()))
		{
			reader.Get(chunk.data(), int(chunk.size()));
			sum += chunk[0];
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetBytesProcessed(int64(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_StreamBufferRead)->Arg(64)->Arg(4096);

// Floor: stdio over the same file in the same pieces, through a 64 KiB stdio buffer (the default 4 KiB one would
// make the floor itself slow).
void BM_FreadFloor(benchmark::State& state)
{
	Tree& tree = TheTree();
	const std::string path = tree.root + "/big.bin";
	std::vector<char> chunk(std::size_t(state.range(0)));
	std::vector<char> stdioBuffer(64 * 1024);
	{
		std::vector<char> all;
		if (FILE* f = std::fopen(path.c_str(), "rb"))
		{
			while (std::fread(chunk.data(), 1, chunk.size(), f) == chunk.size())
				all.insert(all.end(), chunk.begin(), chunk.end());
			std::fclose(f);
		}
		if (!MatchesBigFile(all.data(), all.size()))
			return state.SkipWithError("the floor reads other bytes than the file holds");
	}
	for (auto _ : state)
	{
		FILE* f = std::fopen(path.c_str(), "rb");
		std::setvbuf(f, stdioBuffer.data(), _IOFBF, stdioBuffer.size());
		int64 sum = 0;
		while (std::fread(chunk.data(), 1, chunk.size(), f) == chunk.size())
			sum += chunk[0];
		std::fclose(f);
		benchmark::DoNotOptimize(sum);
	}
	state.SetBytesProcessed(int64(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_FreadFloor)->Arg(64)->Arg(4096);

void BM_ReadFileWhole(benchmark::State& state)
{
	Tree& tree = TheTree();
	const std::string path = tree.root + "/BIG.bin"; // through the case resolution
	{
		CUtlBuffer buffer;
		if (!tree.fs->ReadFile(path.c_str(), nullptr, buffer) ||
			!MatchesBigFile(static_cast<const char*>(buffer.Base()), std::size_t(buffer.TellPut())))
			return state.SkipWithError("the whole-file read gives other bytes than the file holds");
	}
	for (auto _ : state)
	{
		CUtlBuffer buffer;
		benchmark::DoNotOptimize(tree.fs->ReadFile(path.c_str(), nullptr, buffer));
	}
	state.SetBytesProcessed(int64(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_ReadFileWhole);

// Whole-file reads of many small files of one folder, each read once a pass: spelt as stored (the common case, an
// open and an fstat a file) or in another case (a look-up of the folder's kept listing first). Cost grows with the
// number of files; the time a file is the figure to compare across sizes.
void BM_ReadFileManySmall(benchmark::State& state)
{
	Tree& tree = TheTree();
	const int count = int(state.range(0));
	const bool otherCase = state.range(1) != 0;
	std::vector<std::string> paths;
	for (int i = 0; i < count; ++i)
		paths.push_back(tree.root + (otherCase ? "/MANY/file_" : "/many/File_") + std::to_string(i) + ".txt");
	for (const std::string& path : paths)
	{
		CUtlBuffer buffer;
		if (!tree.fs->ReadFile(path.c_str(), nullptr, buffer) || buffer.TellPut() != 0)
			return state.SkipWithError("a small file does not read as the empty file it is");
	}
	for (auto _ : state)
		for (const std::string& path : paths)
		{
			CUtlBuffer buffer;
			benchmark::DoNotOptimize(tree.fs->ReadFile(path.c_str(), nullptr, buffer));
		}
	state.SetItemsProcessed(int64(state.iterations()) * count);
}
BENCHMARK(BM_ReadFileManySmall)->ArgsProduct({{64, 512, kFindFiles}, {0, 1}});

// Floor: open, size and one read(2) of the whole file into a new buffer, as a whole-file read has to do at least.
// The number of bytes read, or -1 when the file does not open.
ssize_t ReadWhole(const std::string& path, std::unique_ptr<char[]>& data)
{
	const int fd = ::open(path.c_str(), O_RDONLY);
	if (fd < 0)
		return -1;
	struct stat info{};
	::fstat(fd, &info);
	data.reset(new char[std::size_t(info.st_size)]);
	const ssize_t got = ::read(fd, data.get(), std::size_t(info.st_size));
	::close(fd);
	return got;
}

void BM_ReadWholeFloor(benchmark::State& state)
{
	Tree& tree = TheTree();
	const std::string path = tree.root + "/big.bin";
	{
		std::unique_ptr<char[]> data;
		const ssize_t got = ReadWhole(path, data);
		if (got < 0 || !MatchesBigFile(data.get(), std::size_t(got)))
			return state.SkipWithError("the floor reads other bytes than the file holds");
	}
	for (auto _ : state)
	{
		std::unique_ptr<char[]> data;
		if (ReadWhole(path, data) != kFileBytes)
			state.SkipWithError("short read");
		benchmark::DoNotOptimize(data.get());
	}
	state.SetBytesProcessed(int64(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_ReadWholeFloor);

void BM_FindAll(benchmark::State& state)
{
	Tree& tree = TheTree();
	const std::string wildcard = tree.root + "/many/*.txt";
	if (CountFinds(tree.fs, wildcard) != kFindFiles)
		return state.SkipWithError("the find does not list every file");
	for (auto _ : state)
	{
		int count = 0;
		FileFindHandle_t handle;
		for (const char* name = tree.fs->FindFirst(wildcard.c_str(), &handle); name; name = tree.fs->FindNext(handle))
			++count;
		tree.fs->FindClose(handle);
		benchmark::DoNotOptimize(count);
	}
	state.SetItemsProcessed(int64(state.iterations()) * kFindFiles);
}
BENCHMARK(BM_FindAll);

// Finds on several threads at once, each asking for every entry whether it is a folder, as the importer's scan does:
// the finds of different threads must not queue behind one another.
void BM_FindAllOnThreads(benchmark::State& state)
{
	Tree& tree = TheTree();
	const std::string wildcard = tree.root + "/many/*.txt";
	if (CountFinds(tree.fs, wildcard) != kFindFiles)
		return state.SkipWithError("the find does not list every file");
	for (auto _ : state)
	{
		int count = 0;
		FileFindHandle_t handle;
		for (const char* name = tree.fs->FindFirst(wildcard.c_str(), &handle); name; name = tree.fs->FindNext(handle))
			count += tree.fs->FindIsDirectory(handle) ? 0 : 1;
		tree.fs->FindClose(handle);
		benchmark::DoNotOptimize(count);
	}
	state.SetItemsProcessed(int64(state.iterations()) * kFindFiles);
}
BENCHMARK(BM_FindAllOnThreads)->Threads(1)->Threads(4)->UseRealTime();

// Floor: readdir of the same folder, unsorted and without folder flags.
void BM_ReaddirFloor(benchmark::State& state)
{
	Tree& tree = TheTree();
	const std::string folder = tree.root + "/many";
	{
		int count = 0;
		if (DIR* dir = ::opendir(folder.c_str()))
		{
			while (const dirent* entry = ::readdir(dir))
				count += entry->d_name[0] != '.';
			::closedir(dir);
		}
		if (count != kFindFiles)
			return state.SkipWithError("the floor does not list every file");
	}
	for (auto _ : state)
	{
		int count = 0;
		DIR* dir = ::opendir(folder.c_str());
		while (const dirent* entry = ::readdir(dir))
			count += entry->d_name[0] != '.';
		::closedir(dir);
		benchmark::DoNotOptimize(count);
	}
	state.SetItemsProcessed(int64(state.iterations()) * kFindFiles);
}
BENCHMARK(BM_ReaddirFloor);
// Probes for source files as the importer makes them: three names in one folder of range(0) files, the first two
// missing, the third there in another case. range(1) 1: the tree is trusted (no other program changes it), so the
// folder's listing answers without a look at its stamps. The cost of a probe should not grow with the folder.
void BM_SourceProbes(benchmark::State& state)
{
	Tree& tree = TheTree();
	const int files = int(state.range(0));
	const bool trusted = state.range(1) != 0;
	const std::string folder = tree.root + "/probe" + std::to_string(files) + "/";
	::mkdir(folder.c_str(), 0777);
	for (int i = 0; i < files; ++i)
	{
		FILE* f = std::fopen((folder + "Art_" + std::to_string(i) + ".png").c_str(), "wb");
		std::fclose(f);
	}
	Plat_PathCaseForgetListings();
	if (trusted)
		Plat_PathCaseTrustTree(tree.root.c_str());
	const std::string base = folder + "art_" + std::to_string(files / 2);
	const std::string probes[3] = {base + ".tga", base + ".psd", base + ".PNG"};
	if (tree.fs->FileExists(probes[0].c_str(), nullptr) || !tree.fs->FileExists(probes[2].c_str(), nullptr))
		return state.SkipWithError("the probes do not see the folder as it is");
	for (auto _ : state)
	{
		int found = 0;
		for (const std::string& probe : probes)
			found += tree.fs->FileExists(probe.c_str(), nullptr) ? 1 : 0;
		benchmark::DoNotOptimize(found);
	}
	Plat_PathCaseTrustNoTrees();
	Plat_PathCaseForgetListings();
	state.SetItemsProcessed(int64(state.iterations()) * 3);
}
BENCHMARK(BM_SourceProbes)->ArgsProduct({{16, 256, 4096}, {0, 1}});
} // namespace
