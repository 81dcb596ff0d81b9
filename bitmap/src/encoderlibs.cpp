// Run-time loading of the block-encoder libraries: loaded once on first use and kept for the rest of the process.
#include <bitmap/encoderlibs.h>

#include <plinth0/plat_module.h>

#include <atomic>
#include <mutex>
#include <string>

namespace
{
// Load state of one library. m_bLoaded is set last, after the module handle and entry points are
// stored, so a thread that sees it true may use them without taking the lock.
struct LibraryState_t
{
	const char* m_pDefaultName;
	// While this is empty, FileName falls back to the default name.
	std::string m_Name;
	PlatModule_t m_hModule = nullptr;
	std::atomic<bool> m_bLoaded{false};
	int m_nLoadCount = 0;
};

// The entries must stay in the order of the EncoderLibrary_t values, which index this array.
LibraryState_t s_Libs[ENCODER_LIB_COUNT] = {
	{"ati_compress_wrapper.dll", {}},
	{"ispc_texcomp.dll", {}},
	{"bc7e.dll", {}},
};
std::mutex s_LoadMutex; // first loads only; later calls read the loaded flag

const char* FileName(EncoderLibrary_t lib)
{
	return s_Libs[lib].m_Name.empty() ? s_Libs[lib].m_pDefaultName : s_Libs[lib].m_Name.c_str();
}

PlatModule_t OpenOrDie(EncoderLibrary_t lib)
{
	++s_Libs[lib].m_nLoadCount;
	int nError = 0;
	PlatModule_t h = Plat_LoadModule(FileName(lib), &nError, true);
	if (!h)
		Plat_FatalError("Unable to load %s, error %d\n", FileName(lib), nError);
	return h;
}

// Clears bAllFound when an export is missing but never turns it back on, so one flag that starts
// as true collects the result of a whole run of lookups.
template <typename T> T Lookup(PlatModule_t h, const char* pName, bool& bAllFound)
{
	void* p = Plat_GetModuleProcAddress(h, pName);
	bAllFound = bAllFound && p;
	return reinterpret_cast<T>(p);
}

ATI_TC_CalculateBufferSize_Fn s_pATICalculateBufferSize;
ATI_TC_ConvertTexture_Fn s_pATIConvertTexture;

TexCompBlocks_Fn s_pCompressBlocksBC1, s_pCompressBlocksBC3;
TexCompBlocksWithSettings_Fn s_pCompressBlocksBC6H, s_pCompressBlocksBC7;
TexCompProfile_Fn s_ProfilesBC6H[6], s_ProfilesBC7[6], s_ProfilesBC7Alpha[6];

BC7e_InitParams_Fn s_pBC7eInitParams;
BC7e_Compress_Fn s_pBC7eCompress;

// Indexed by the level given to GetProfileBC6H. There are five distinct names for six slots, so
// levels 0 and 1 share the fastest one.
const char* const s_ProfileNamesBC6H[6] = {"GetProfile_bc6h_veryfast", "GetProfile_bc6h_veryfast", "GetProfile_bc6h_fast",
	"GetProfile_bc6h_basic", "GetProfile_bc6h_slow", "GetProfile_bc6h_veryslow"};
// Here the doubling is at the other end: slots 4 and 5 both name the slow profile.
const char* const s_ProfileNamesBC7[6] = {"GetProfile_ultrafast", "GetProfile_veryfast", "GetProfile_fast",
	"GetProfile_basic", "GetProfile_slow", "GetProfile_slow"};
const char* const s_ProfileNamesBC7Alpha[6] = {"GetProfile_alpha_ultrafast", "GetProfile_alpha_veryfast",
	"GetProfile_alpha_fast", "GetProfile_alpha_basic", "GetProfile_alpha_slow", "GetProfile_alpha_slow"};
} // namespace

namespace EncoderLibs
{
void LoadATICompressWrapper()
{
	LibraryState_t& lib = s_Libs[ENCODER_LIB_ATI_COMPRESS];
	// Fast path without the lock: this acquire load pairs with the release store at the end, which
	// makes the entry points written before that store visible here.
	if (lib.m_bLoaded.load(std::memory_order_acquire))
		return;
	std::lock_guard<std::mutex> lock(s_LoadMutex);
	// Another thread may have finished the load while this one waited for the mutex, so the flag
	// is tested again. Relaxed order is enough because the lock already orders the memory.
	if (lib.m_bLoaded.load(std::memory_order_relaxed))
		return;
	lib.m_hModule = OpenOrDie(ENCODER_LIB_ATI_COMPRESS);
	bool bAll = true;
	s_pATIConvertTexture = Lookup<ATI_TC_ConvertTexture_Fn>(lib.m_hModule, "ATI_TC_ConvertTexture_Wrapper", bAll);
	s_pATICalculateBufferSize = Lookup<ATI_TC_CalculateBufferSize_Fn>(lib.m_hModule, "ATI_TC_CalculateBufferSize_Wrapper", bAll);
	if (!bAll)
		Plat_FatalError("Unable find required entry points in %s\n", FileName(ENCODER_LIB_ATI_COMPRESS));
	// This must stay the last step: set any earlier, the flag would let other threads call through
	// pointers that are not yet filled in.
	lib.m_bLoaded.store(true, std::memory_order_release);
}

bool LoadISPCTexComp()
{
	LibraryState_t& lib = s_Libs[ENCODER_LIB_ISPC_TEXCOMP];
	if (lib.m_bLoaded.load(std::memory_order_acquire))
		return true;
	std::lock_guard<std::mutex> lock(s_LoadMutex);
	if (lib.m_bLoaded.load(std::memory_order_relaxed))
		return true;
	lib.m_hModule = OpenOrDie(ENCODER_LIB_ISPC_TEXCOMP);
	bool bAll = true;
	s_pCompressBlocksBC1 = Lookup<TexCompBlocks_Fn>(lib.m_hModule, "CompressBlocksBC1", bAll);
	s_pCompressBlocksBC3 = Lookup<TexCompBlocks_Fn>(lib.m_hModule, "CompressBlocksBC3", bAll);
	s_pCompressBlocksBC6H = Lookup<TexCompBlocksWithSettings_Fn>(lib.m_hModule, "CompressBlocksBC6H", bAll);
	s_pCompressBlocksBC7 = Lookup<TexCompBlocksWithSettings_Fn>(lib.m_hModule, "CompressBlocksBC7", bAll);
	// The three profile tables are filled together, and a single missing name counts as a failure
	// of the whole library.
	for (int i = 0; i < 6; ++i)
	{
		s_ProfilesBC6H[i] = Lookup<TexCompProfile_Fn>(lib.m_hModule, s_ProfileNamesBC6H[i], bAll);
		s_ProfilesBC7[i] = Lookup<TexCompProfile_Fn>(lib.m_hModule, s_ProfileNamesBC7[i], bAll);
		s_ProfilesBC7Alpha[i] = Lookup<TexCompProfile_Fn>(lib.m_hModule, s_ProfileNamesBC7Alpha[i], bAll);
	}
	if (!bAll)
		Plat_FatalError("Unable find required entry points in %s\n", FileName(ENCODER_LIB_ISPC_TEXCOMP));
	lib.m_bLoaded.store(true, std::memory_order_release);
	return true;
}

bool LoadBC7e()
{
	LibraryState_t& lib = s_Libs[ENCODER_LIB_BC7E];
	if (lib.m_bLoaded.load(std::memory_order_acquire))
		return true;
	std::lock_guard<std::mutex> lock(s_LoadMutex);
	if (lib.m_bLoaded.load(std::memory_order_relaxed))
		return true;
	lib.m_hModule = OpenOrDie(ENCODER_LIB_BC7E);
	bool bAll = true;
	auto pInit = Lookup<BC7e_Init_Fn>(lib.m_hModule, "bc7e_init", bAll);
	s_pBC7eCompress = Lookup<BC7e_Compress_Fn>(lib.m_hModule, "bc7e_compress", bAll);
	s_pBC7eInitParams = Lookup<BC7e_InitParams_Fn>(lib.m_hModule, "bc7e_init_params", bAll);
	if (!bAll)
		Plat_FatalError("Unable find required entry points in %s\n", FileName(ENCODER_LIB_BC7E));
	// Runs once, under the mutex and before the flag is published, so no other thread gets past
	// LoadBC7e until the library's own initialisation has finished.
	pInit();
	lib.m_bLoaded.store(true, std::memory_order_release);
	return true;
}

uint32 ATI_TC_CalculateBufferSize(const ATICompressTexture_t* pTexture)
{
	// Loading on demand means callers need no setup step; after the first use it costs one atomic
	// load.
	LoadATICompressWrapper();
	return s_pATICalculateBufferSize(pTexture);
}

int ATI_TC_ConvertTexture(const ATICompressTexture_t* pSource, ATICompressTexture_t* pDest, const ATICompressOptions_t* pOptions)
{
	LoadATICompressWrapper();
	return s_pATIConvertTexture(pSource, pDest, pOptions, nullptr, nullptr, nullptr);
}

void GetProfileBC6H(int nIndex, TexCompSettings_t* pSettings)
{
	LoadISPCTexComp();
	// An index outside 0..5 falls back to slot 3, so -1 and 9 both give the basic profile.
	s_ProfilesBC6H[nIndex < 0 || nIndex > 5 ? 3 : nIndex](pSettings);
}

void CompressBlocksBC6H(const TexCompSurface_t* pSurface, uint8* pOut, const TexCompSettings_t* pSettings)
{
	LoadISPCTexComp();
	s_pCompressBlocksBC6H(pSurface, pOut, pSettings);
}

void BC7eInitParams(int nLevel, bool bPerceptual, void* pParams)
{
	LoadBC7e();
	s_pBC7eInitParams(nLevel, bPerceptual ? 1 : 0, pParams);
}

void BC7eCompress(uint32 nBlocks, uint8* pOut, const uint8* pTexels, const void* pParams)
{
	LoadBC7e();
	s_pBC7eCompress(nBlocks, pOut, pTexels, pParams);
}

void SetLibraryFileName(EncoderLibrary_t lib, const char* pFileName)
{
	// Has an effect only before the library's first load, since later calls stop at the loaded
	// flag. Null or an empty string brings back the default name.
	s_Libs[lib].m_Name = pFileName ? pFileName : "";
}

int GetLoadCount(EncoderLibrary_t lib)
{
	// Stays 0 until something first needs the library, then 1 however often its functions are
	// called.
	return s_Libs[lib].m_nLoadCount;
}
} // namespace EncoderLibs
