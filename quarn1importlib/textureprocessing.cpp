/*
 * Turns one texture reference of an old material into a key of the new one, naming an art file in
 * the export content tree or holding a plain colour. ProcessTexture is the centre: it hands sheets
 * and cube maps to their own routes, copies source art as it is when no pixel has to change, and
 * otherwise loads or rebuilds the image, edits it in memory and writes a TGA. Pixel helpers change
 * a bitmap in place and return false for a format they don't take. State shared between calls is
 * the record of converted destinations and the art lists in texturebookkeeping.cpp, plus the
 * missing-art list cached here. The record is looked up before an image is loaded and gains an
 * entry once a colour is found or the writing step has passed.
 */
#include <quarn1importlib/textureprocessing.h>

#include "importhelpers.h"
#include "logcolors.h"

#include <quarn1importlib/particlematerials.h>

#include <quarn1importlib/conversionoutputs.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/quarn1treeguard.h>
#include <quarn1importlib/sourceimages.h>
#include <quarn1importlib/texturebookkeeping.h>
#include <quarn1importlib/texturesettings.h>
#include <quarn1importlib/ztfconversion.h>

#include <bitmap/bytebitmap.h>
#include <bitmap/floatbitmap.h>
#include <bitmap/tga.h>
#include <mathlib/colorconversion.h>
#include <mathlib/vectorbasis.h>
#include <p4lib/p4file.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace
{
std::string ExtensionOf(const std::string& path)
{
	const char* extension = Z_GetFileExtensionSafe(path.c_str());
	return extension ? extension : "";
}

// A null or empty ending matches nothing. GetImportedTextureName relies on this: it passes
// optional endings straight in and takes strlen of one only after it has matched.
bool EndsWithNoCase(const std::string& text, const char* ending)
{
	return ending && ending[0] && _Z_strEndsWith(text.c_str(), ending, false);
}

// The new tree's name of a relative path (naming rules, extension set or kept), '/' separators.
std::string Quarn2Name(const std::string& path, const char* extension)
{
	// An empty result means the name could not be generated. Callers test for that before they ask
	// for a write path.
	CBufferString out;
	if (!GenerateQuarn2Filename(path.c_str(), extension, out))
		return std::string();
	std::string name(out.Get());
	for (char& c : name)
		c = c == '\\' ? '/' : c;
	return name;
}

bool MissingTexturesAllowed()
{
	// The command line is read on the first call only; the answer then holds for the whole run.
	static const bool s_bAllow = CommandLine()->HasParm(CUtlStringToken("-allowmissingtextures"));
	return s_bAllow;
}

bool IsRGBABitmap(const ByteBitmap_t& image)
{
	return image.m_ImageFormat == IMAGE_FORMAT_RGBA8888;
}
bool IsRGBAorRGB(const ByteBitmap_t& image)
{
	return image.m_ImageFormat == IMAGE_FORMAT_RGBA8888 || image.m_ImageFormat == IMAGE_FORMAT_RGB888;
}

// Steps by m_nPixelSize within a row and asks Row() for the start of each one, so the same loop
// serves three-byte and four-byte pixels. The callback gets a pointer into the image and edits it
// in place.
template <typename Fn> void ForEachPixel(ByteBitmap_t& image, Fn fn)
{
	for (int y = 0; y < image.m_nHeight; ++y)
	{
		uint8* pixel = image.Row(y);
		for (int x = 0; x < image.m_nWidth; ++x, pixel += image.m_nPixelSize)
			fn(pixel);
	}
}

uint8 ToByte(float value)
{
	if (value < 0.0f)
		value = 0.0f;
	if (value > 255.0f)
		value = 255.0f;
	return static_cast<uint8>(value);
}

// The byte tables of the colour-space conversion, built on first use.
const uint8* ColorSpaceTable(int32 colorSpace)
{
	static uint8 s_SRGBToLinear[256];
	static uint8 s_LinearToSRGB[256];
	// The lambda exists to fill both tables during the one-time initialisation of a static, so
	// later calls only pick a table. Any value other than PTC_SRGB_TO_LINEAR selects the opposite
	// direction; ApplyChannelOperations keeps PTC_NONE from getting here.
	static const bool s_bBuilt = []
	{
		for (int k = 0; k < 256; ++k)
		{
			s_SRGBToLinear[k] = ToByte(SRGBToLinear(float(k) / 255.0f) * 255.0f + 0.5f);
			s_LinearToSRGB[k] = ToByte(LinearToSRGB(float(k) / 255.0f) * 255.0f + 0.5f);
		}
		return true;
	}();
	(void)s_bBuilt;
	return colorSpace == PTC_SRGB_TO_LINEAR ? s_SRGBToLinear : s_LinearToSRGB;
}

// The missing-art list as this run last read or wrote it. Without it, a mod of many textures without source art
// would read the whole list and search every line of it once per texture.
struct MissingArtList_t
{
	// While false, the other members can't be relied on and AddToMissingArtList reads the file
	// again. It is cleared before a read and after a failed write, so a half-finished step never
	// passes for the file's content.
	bool m_bLoaded = false;
	std::string m_Path; // the file the text was read from
	std::string m_Text;
	std::unordered_set<std::string> m_Lines; // lower case, as far as their first NUL
	// Kept sorted, which lets Covers stop at the first length greater than the name, and kept
	// unique, so many lines of one length cost a single pass over the name.
	std::set<std::size_t> m_Lengths;         // the lengths of m_Lines
	bool m_bCoversAll = false;               // a line that holds nothing before a NUL is found in every name
	// A whole write of the text landed in the file at m_Path: a later name can be appended there.
	bool m_bAppends = false;

	// One line of the text: leading blanks and "//" comments skipped, at most 1,024 characters, line feed cut.
	void AddLine(const std::string& text, std::size_t start, std::size_t end)
	{
		// The end is exclusive and points at the line feed or the end of the text. The cut to 1024
		// characters comes before blanks are skipped, so leading blanks count towards the limit.
		std::string line = text.substr(start, std::min<std::size_t>(end - start, 1024));
		const std::size_t first = line.find_first_not_of(" \t\r");
		if (first == std::string::npos)
			return;
		line.erase(0, first);
		if (line.compare(0, 2, "//") == 0)
			return;
		while (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty())
			return;
		// The name is searched for the line's text, which ends at a NUL.
		line.resize(std::strlen(line.c_str()));
		if (line.empty())
		{
			m_bCoversAll = true;
			return;
		}
		for (char& c : line)
			c = Z_ToLowerAscii(c);
		m_Lengths.insert(line.size());
		m_Lines.insert(std::move(line));
	}
	void Parse()
	{
		m_Lines.clear();
		m_Lengths.clear();
		m_bCoversAll = false;
		for (std::size_t start = 0; start < m_Text.size();)
		{
			// A last line without a line feed ends at the text's size; start then becomes size + 1
			// and the loop stops. Only the derived sets are rebuilt here, m_Text stays as it is.
			std::size_t end = m_Text.find('\n', start);
			if (end == std::string::npos)
				end = m_Text.size();
			AddLine(m_Text, start, end);
			start = end + 1;
		}
	}
	// Whether a line is contained in the name, letter case aside.
	bool Covers(const char* name) const
	{
		if (m_bCoversAll)
			return true;
		// Tries each stored length as a window sliding over the lowered name and looks the window
		// up in the hash set, so the cost depends on the name and the number of distinct lengths,
		// not on the number of lines. With a line "metal/rust" (10 characters), the name
		// "Models/Metal/Rust01" matches at offset 7.
		std::string lower(name);
		for (char& c : lower)
			c = Z_ToLowerAscii(c);
		std::string part;
		for (const std::size_t length : m_Lengths)
		{
			if (length > lower.size())
				break;
			for (std::size_t at = 0; at + length <= lower.size(); ++at)
			{
				part.assign(lower, at, length);
				if (m_Lines.count(part))
					return true;
			}
		}
		return false;
	}
};

MissingArtList_t& MissingArtList()
{
	static MissingArtList_t s_List;
	return s_List;
}

// The list grows by one line at the end of the file it was read from, with the same revision-control steps as a
// whole write: rewriting it for every name would cost the list's size each time.
bool AppendToMissingArtList(const std::string& path, const char* line, std::size_t length)
{
	RefuseQuarn1Modification(path.c_str());
	NoteConversionOutput(path.c_str());
	CP4File file(path.c_str());
	// Taken once, before the write, and used on both sides of it: it decides whether the file is
	// reopened before being written and whether it is opened for add afterwards. Asking again
	// after the write could give a different answer.
	const int status = file.GetStatus();
	if (status == 2)
		file.Reopen();
	// A whole write refuses a file marked read-only; so does the append.
	bool written = g_pFullFileSystem->IsFileWritable(path.c_str(), nullptr);
	if (written)
	{
		FileHandle_t handle = g_pFullFileSystem->Open(path.c_str(), "ab");
		written = handle != FILESYSTEM_INVALID_HANDLE;
		if (written)
		{
			written = g_pFullFileSystem->Write(line, static_cast<int>(length), handle) == static_cast<int>(length);
			// Flush stands left of the && so that it runs even after a short write, and Close
			// follows in either case. Success needs both the full byte count and a good flush.
			written = g_pFullFileSystem->Flush(handle) && written;
			g_pFullFileSystem->Close(handle);
		}
	}
	if (written)
	{
		CheckIfIdenticalFileIsHigherInPath(path.c_str());
		if (IsVerbose())
			Log_Msg(LOG_QUARN1IMPORT, "\t+- Wrote file %s\n", CDisplayPath(path.c_str()).Get());
	}
	else
		Log_Warning(LOG_QUARN1IMPORT, "WriteFileAndEditAddToPerforce: unable to write %s\n",
		            CDisplayPath(path.c_str()).Get());
	if (status != 1 && status != 2)
		file.OpenForAdd();
	return written;
}

// Missing source art is listed in the missing-art list, where that list already exists.
void AddToMissingArtList(const char* oldName)
{
	constexpr const char* kListFile = "quarn1import_materials_missingq1assets.txt";
	CBufferString full;
	if (!g_pFullFileSystem || !g_pFullFileSystem->RelativePathToFullPath(kListFile, "EXPORT_CONTENT", full))
		return;
	MissingArtList_t& list = MissingArtList();
	// The text held is the file's while the file is the one it came from, of the size it was left at.
	std::error_code error;
	// Size is the only check for a change made by others, so an edit that leaves the length the
	// same goes unnoticed until the list is next read. An error from file_size also forces a read.
	const std::uintmax_t size = std::filesystem::file_size(full.Get(), error);
	if (!list.m_bLoaded || list.m_Path != full.Get() || error || size != list.m_Text.size())
	{
		list.m_bLoaded = false;
		list.m_bAppends = false;
		CUtlBuffer file;
		if (!g_pFullFileSystem->ReadFile(kListFile, "EXPORT_CONTENT", file))
			return;
		list.m_Text.assign(static_cast<const char*>(file.Base()), static_cast<std::size_t>(file.TellPut()));
		list.m_Path = full.Get();
		list.Parse();
		list.m_bLoaded = true;
	}
	if (list.Covers(oldName))
		return;
	// Without a final line feed the new name continues the old last line: "wood/oak" followed by
	// "metal/rust" becomes "wood/oakmetal/rust". The set would still hold "wood/oak", so that case
	// needs a full Parse; otherwise adding the one new line is enough.
	const bool joinsLastLine = !list.m_Text.empty() && list.m_Text.back() != '\n';
	const std::size_t start = list.m_Text.size();
	// The cached text grows before the file does, and both write routes take their bytes from it.
	// If the write fails, the text is ahead of the file, which is why the failure branch below
	// drops the cache.
	list.m_Text += oldName;
	list.m_Text += '\n';
	bool written = false;
	if (list.m_bAppends)
	{
		written = AppendToMissingArtList(list.m_Path, list.m_Text.data() + start, list.m_Text.size() - start);
		// A failed append may have left part of the line: the file is put back to the text it held.
		if (!written && std::filesystem::file_size(list.m_Path, error) > start && !error)
			std::filesystem::resize_file(list.m_Path, start, error);
	}
	else
	{
		CUtlBuffer out;
		out.Put(list.m_Text.data(), static_cast<int>(list.m_Text.size()));
		// The first addition after a read writes the whole text. Only when the file at m_Path then
		// has exactly the text's size may later names be appended; a mismatch means the write went
		// elsewhere or the file differs.
		written = WriteFileAndEditAddToPerforceSimple(kListFile, "EXPORT_CONTENT", out, nullptr);
		// The whole write lands where the list is read from in every usual layout; where it did not, the next
		// name reads the list again and writes it whole.
		list.m_bAppends = written && std::filesystem::file_size(list.m_Path, error) == list.m_Text.size() && !error;
	}
	if (!written)
	{
		// The file keeps what it held: read it again next time.
		list.m_bLoaded = false;
		list.m_bAppends = false;
		return;
	}
	// A text without a final line feed gave its last line the name.
	if (joinsLastLine)
		list.Parse();
	else
		list.AddLine(list.m_Text, start, list.m_Text.size() - 1);
}

// Leaves the failure visible in the material itself: the magenta tint shows it on screen, and the
// two extra keys name the ZTF for whoever opens the file.
void WriteErrorShader(KeyValues* newMaterial, const char* ztfPath)
{
	newMaterial->SetString("Shader", "error.zfx");
	newMaterial->SetString("g_vErrorColorTint", "[1.000000 0.000000 1.000000 1.000000]");
	newMaterial->SetString("*** Error1 ***", "*** Unable to find source texture(s) for");
	newMaterial->SetString("*** Error2 ***", ztfPath);
}

void StoreSingleColor(KeyValues* newMaterial, const char* keyName, const float rgba[4], bool* singleColor, float* color)
{
	// Both outputs are optional. The key that would otherwise name a texture file receives the
	// colour as a vector string, so a caller that has to tell the two apart must pass singleColor.
	if (singleColor)
		*singleColor = true;
	if (color)
		std::memcpy(color, rgba, sizeof(float) * 4);
	newMaterial->SetString(keyName, FormatVectorString(rgba, 4).c_str());
}

// Source art copied into the new tree (slices of a volume one by one).
bool CopySourceArt(const char* oldName, KeyValues* newMaterial, const char* suffix, const char* keyName,
                   const char* firstEnding, const char* secondEnding, const CUtlString& firstSource, bool volume)
{
	// The extension is dropped because each copy takes that of its own source file, so a PSD stays
	// a PSD. For volumes the slice ending goes between the name and the extension.
	const std::string baseDestination =
	    WithoutExtension(GetImportedTextureName(oldName, suffix, firstEnding, secondEnding));
	CUtlString source = firstSource;
	for (int slice = 0;; ++slice)
	{
		std::string destination = baseDestination;
		if (volume)
		{
			char ending[16];
			std::snprintf(ending, sizeof(ending), "_z%03d", slice);
			destination += ending;
		}
		destination = Quarn2Name(destination + "." + ExtensionOf(source.Get()), nullptr);
		std::string fullDestination;
		if (destination.empty() || !GetExportContentWritePath(destination.c_str(), fullDestination))
		{
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
			                  "\tProcessTexture: refusing to write %s outside the export content folder\n",
			                  CDisplayPath(destination.c_str()).Get());
			return false;
		}
		// With only the leafiest mod imported, a source whose path lacks the mod's name is neither
		// copied nor recorded as copied. The key and the texture settings are still written, so
		// the material refers to the file by its new name.
		const bool foreignSource = OnlyImportLeafiestMod() && !Z_stristr_fast(source.Get(), GetQuarn2ModName());
		if (!foreignSource)
		{
			if (!P4CopyFile(fullDestination.c_str(), source.Get(), false))
				return false;
			RecordCopiedArt(source.Get());
		}
		if (slice == 0)
		{
			newMaterial->SetString(keyName, destination.c_str());
			CUtlString settingsSource = source;
			// Nine characters are "_z000" plus a dot and a three-letter extension:
			// "smoke_z000.tga" becomes "smoke" and then "smoke.tga", the name without a slice
			// number. The length test keeps the subtraction from going below zero. A PSD source
			// keeps its full name.
			if (volume && !HasFileExtension(source.Get(), "psd") && source.Length() > 9)
			{
				std::string trimmed(source.Get(), static_cast<std::size_t>(source.Length() - 9));
				trimmed += "." + ExtensionOf(source.Get());
				settingsSource = trimmed.c_str();
			}
			if (!CreateTextureSettingsFromLegacySourceTexture(settingsSource, CUtlString(destination.c_str())))
			{
				LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
				                  "\tProcessTexture:: Error calling CreateTextureSettingsFromLegacySourceTexture() for "
				                  "%s!\n",
				                  CDisplayPath(oldName).Get());
				return false;
			}
		}
		if (!volume)
			return true;
		// Slices are looked up by counting on from _z000, and the first number without a source
		// ends the series as a success. A gap therefore ends it too: with _z000, _z001 and _z003
		// present, two slices are copied.
		char next[16];
		std::snprintf(next, sizeof(next), "_z%03d", slice + 1);
		CUtlString nextSource;
		if (!FindSourceImageForTexture((std::string(oldName) + next).c_str(), nextSource))
			return true;
		source = nextSource;
	}
}

// Copies the subrect out of image when it fits; the destination gets the subrect's ending.
void ApplySubrect(ByteBitmap_t& image, const MaterialSubrect_t& subrect, std::string& destination, bool& applied)
{
	// Stays false when the rectangle is empty, lies outside the image or can't be allocated; image
	// and destination are then unchanged. The sums are made in 64 bits so that large values can't
	// wrap round and appear to fit. In an image 256 wide, x 192 with width 64 just fits, x 193
	// does not.
	applied = false;
	// A width and a height that are both negative multiply to an area too: they cut nothing, as an empty rectangle.
	if (!image.m_pBuffer || subrect.width < 1 || subrect.height < 1 || subrect.x < 0 || subrect.y < 0 ||
	    int64(subrect.x) + subrect.width > image.m_nWidth || int64(subrect.y) + subrect.height > image.m_nHeight)
		return;
	ByteBitmap_t part;
	if (!part.Init(subrect.width, subrect.height, image.m_ImageFormat))
		return;
	for (int y = 0; y < subrect.height; ++y)
		std::memcpy(part.Row(y), image.Row(subrect.y + y) + int64(subrect.x) * image.m_nPixelSize,
		            static_cast<std::size_t>(subrect.width) * image.m_nPixelSize);
	// The cut pixels move to image without another copy. Size and pointer are read first, then
	// part gives up ownership before image takes the buffer; otherwise part would free pixels
	// still in use when it goes out of scope.
	const int width = part.m_nWidth, height = part.m_nHeight;
	uint8* pixels = part.m_pBuffer;
	part.m_bOwnsBuffer = false;
	image.SetBuffer(width, height, part.m_ImageFormat, pixels, true);
	part.m_pBuffer = nullptr;

	// The rectangle becomes part of the file name, so different cuts of one texture don't
	// overwrite each other. Before the naming rules, "a.tga" cut at 0, 0 with size 64 by 32
	// becomes "a_subrect_0_0_64_32.tga".
	char ending[96];
	std::snprintf(ending, sizeof(ending), "_subrect_%d_%d_%d_%d.%s", subrect.x, subrect.y, subrect.width,
	              subrect.height, ExtensionOf(destination).c_str());
	destination = Quarn2Name(WithoutExtension(destination) + ending, nullptr);
	applied = true;
}

// The channel steps in their order; false (after its message) when the image is not in a format a step takes.
bool ApplyChannelOperations(ByteBitmap_t& image, int32 options, int32 colorSpace, const char* oldName)
{
	// No pixels is not an error: the image is empty when a rebuilt texture is not a TGA or could
	// not be read back, and the caller goes on without pixel work.
	if (!image.m_pBuffer)
		return true;
	const char* format = ImageLoader::GetImageFormatName(image.m_ImageFormat);
	// Each message passed in must hold exactly two %s, first for the texture's name and then for
	// its format, since it is used as the format string.
	auto refuse = [&](const char* message)
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, message, CDisplayPath(oldName).Get(), format);
		return false;
	};
	// Order matters, as each step works on the result of the one before. Inversion precedes the
	// copy of alpha to grey, so an alpha of 40 with both options ends as grey 215. Colour-space
	// conversion comes last and sees the final colour values.
	if ((options & PTF_INVERT_ALPHA) && !InvertAlpha(image))
		return false;
	if ((options & PTF_SSBUMP_TO_NORMAL) && !ConvertSSBumpToNormal(image))
		return refuse("Skipping ssbump texture %s since its format (%s) isn't in expected format\n");
	if ((options & PTF_ALPHA_TO_GREY) && !CopyChannelToGrey(image, 3))
		return refuse("Skipping alpha to i8 texture %s since its format (%s) isn't in expected format\n");
	if ((options & PTF_RED_TO_GREY) && !CopyChannelToGrey(image, 0))
		return refuse("Skipping red to i8 texture %s since its format (%s) isn't in expected format\n");
	if ((options & PTF_GREEN_TO_GREY) && !CopyChannelToGrey(image, 1))
		return refuse("Skipping green to i8 texture %s since its format (%s) isn't in expected format\n");
	if ((options & PTF_BLUE_TO_GREY) && !CopyChannelToGrey(image, 2))
		return refuse("Skipping blue to i8 texture %s since its format (%s) isn't in expected format\n");
	if (colorSpace != PTC_NONE && !ConvertColorSpace(image, colorSpace))
		return refuse("Error converting color spaces for %s since its format (%s) isn't in expected format\n");
	return true;
}

bool ProcessCubeMap(const char* oldName, KeyValues* newMaterial, const char* suffix, const char* keyName,
                    const char* firstEnding, const char* secondEnding)
{
	FloatBitMap_t cross;
	CUtlString source;
	if (!AssembleCubeMapCross(oldName, cross, source))
		return false;
	const std::string destination =
	    Quarn2Name(GetImportedTextureName(oldName, suffix, firstEnding, secondEnding), ".tga");
	std::string fullDestination;
	if (destination.empty() || !GetExportContentWritePath(destination.c_str(), fullDestination))
		return false;
	const int size =
	    ImageLoader::GetMemRequired(cross.Width(), cross.Height(), cross.Depth(), 1, IMAGE_FORMAT_RGBA8888);
	std::vector<uint8> pixels(static_cast<std::size_t>(size));
	FloatBitmapEncodeSettings_t settings;
	CUtlBuffer tga;
	// The stages are chained so that the first failure stops the rest, and the material's key is
	// set only after the TGA has been written. This route neither consults nor fills the record of
	// converted textures.
	if (!cross.WriteToBuffer(pixels.data(), pixels.size(), IMAGE_FORMAT_RGBA8888, settings) ||
	    !TGAWriter::WriteToBuffer(pixels.data(), tga, cross.Width(), cross.Height(), IMAGE_FORMAT_RGBA8888,
	                              IMAGE_FORMAT_RGBA8888) ||
	    !WriteFileAndEditAddToPerforceSimple(fullDestination.c_str(), "EXPORT_CONTENT", tga, nullptr))
		return false;
	newMaterial->SetString(keyName, destination.c_str());
	if (!CreateTextureSettingsFromLegacySourceTexture(source, CUtlString(destination.c_str())))
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
		                  "\tProcessTexture:: Error calling CreateTextureSettingsFromLegacySourceTexture() for %s!\n",
		                  CDisplayPath(oldName).Get());
		return false;
	}
	return true;
}

bool LoadCubeFace(const char* path, FloatBitMap_t& face)
{
	if (face.LoadFromFile(path, 1))
		return true;
	LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, "ERROR! Can't read texture %s into FloatBitmap_t!\n",
	                  CDisplayPath(path).Get());
	return false;
}
} // namespace

// Builds the new name by dropping the extension and the given endings, then making sure the suffix
// stands at the end. CopySourceArt and ProcessTexture both take their names from here, so copied
// and converted textures follow one scheme.
std::string GetImportedTextureName(const char* oldName, const char* suffix, const char* firstEnding,
                                   const char* secondEnding)
{
	std::string name = WithoutExtension(std::string("materials/") + (oldName ? oldName : ""));
	// Each ending is tried once, in the order given. With "_a" and "_b", the name "x_b_a" loses
	// both, while "x_a_b" loses only "_b".
	for (const char* ending : {firstEnding, secondEnding})
	{
		if (EndsWithNoCase(name, ending))
			name.resize(name.size() - std::strlen(ending));
	}
	const std::size_t suffixLength = suffix ? std::strlen(suffix) : 0;
	if (suffixLength > 0)
	{
		// A suffix followed by a number is taken out of the middle so that it can go back on at
		// the end. With "_color", "wall_color2" becomes "wall_2" and then "wall_2_color". A plural
		// is handled alike: with "_normal", "wall_normals2" becomes "wall_2_normal". The erase
		// starts at + 1 to keep the underscore as separator.
		if (const char* found = Z_stristr_fast(name.c_str(), suffix))
		{
			const std::size_t at = static_cast<std::size_t>(found - name.c_str());
			const std::size_t after = at + suffixLength;
			const auto isDigit = [&](std::size_t i) { return i < name.size() && std::isdigit(uint8(name[i])); };
			if (isDigit(after))
				name.erase(at + 1, suffixLength - 1);
			else if (after < name.size() && name[after] == 's' && isDigit(after + 1))
				name.erase(at + 1, suffixLength);
		}
		if (!EndsWithNoCase(name, suffix))
			name += suffix;
	}
	return Quarn2Name(name, ".tga");
}

bool InvertAlpha(ByteBitmap_t& image)
{
	if (!IsRGBABitmap(image))
		return false;
	ForEachPixel(image, [](uint8* p) { p[3] = uint8(255 - p[3]); });
	return true;
}

bool ConvertSSBumpToNormal(ByteBitmap_t& image)
{
	if (!IsRGBABitmap(image))
		return false;
	ForEachPixel(image,
	             [](uint8* p)
	             {
		             // The three channels are weights along three unit directions tilted away from
		             // the surface; their weighted sum is the normal, brought to length 1 and
		             // mapped from -1..1 to 0..255 with the fraction cut off. Equal non-zero
		             // channels cancel sideways and give 127, 127, 255; pure red gives 231, 127,
		             // 201. Alpha is left alone.
		             const float r = p[0] / 255.0f, g = p[1] / 255.0f, b = p[2] / 255.0f;
		             Vector v(0.81649661f * r - 0.40824822f * g - 0.40824822f * b,
		                      0.0f * r + 0.70710677f * g - 0.70710677f * b, 0.57735026f * (r + g + b));
		             NormalizeVectorInPlace(v);
		             const float c[3] = {v.x, v.y, v.z};
		             for (int i = 0; i < 3; ++i)
		             {
			             float t = (c[i] + 1.0f) * 0.5f;
			             t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
			             p[i] = static_cast<uint8>(t * 255.0f);
		             }
	             });
	return true;
}

bool CopyChannelToGrey(ByteBitmap_t& image, int channel)
{
	// Channel 3 exists only in RGBA, while the others may also come from RGB. Alpha is cleared
	// after the copy, so an RGBA image made grey can count as a single colour whatever its alpha
	// was before.
	if (channel == 3 ? !IsRGBABitmap(image) : !IsRGBAorRGB(image))
		return false;
	const bool hasAlpha = IsRGBABitmap(image);
	ForEachPixel(image,
	             [&](uint8* p)
	             {
		             const uint8 value = p[channel];
		             p[0] = p[1] = p[2] = value;
		             if (hasAlpha)
			             p[3] = 0;
	             });
	return true;
}

bool ConvertColorSpace(ByteBitmap_t& image, int32 colorSpace)
{
	if (!IsRGBAorRGB(image))
		return false;
	// The table is indexed with the byte itself and applied to the three colour channels; alpha
	// keeps its value.
	const uint8* table = ColorSpaceTable(colorSpace);
	ForEachPixel(image,
	             [&](uint8* p)
	             {
		             for (int i = 0; i < 3; ++i)
			             p[i] = table[p[i]];
	             });
	return true;
}

bool IsSingleColorImage(ByteBitmap_t& image, bool nearlyWhiteIsWhite, float color[4])
{
	if (!image.m_pBuffer || !IsRGBAorRGB(image) || image.m_nWidth < 1 || image.m_nHeight < 1)
		return false;
	const bool hasAlpha = IsRGBABitmap(image);
	uint8* first = image.m_pBuffer;
	if (!nearlyWhiteIsWhite)
	{
		// The strict test compares each pixel with the first and includes alpha where there is
		// one, so an image of one colour with varying alpha is not a single colour.
		const int compared = hasAlpha ? 4 : 3;
		for (int y = 0; y < image.m_nHeight; ++y)
		{
			const uint8* p = image.Row(y);
			for (int x = 0; x < image.m_nWidth; ++x, p += image.m_nPixelSize)
			{
				if (std::memcmp(p, first, static_cast<std::size_t>(compared)) != 0)
					return false;
			}
		}
	}
	else
	{
		// The tolerant test finds the bounding box of pixels whose first channel is not 255. It
		// skips the outermost rows and columns, so a dark border one pixel wide doesn't count.
		int minX = image.m_nWidth, maxX = -1, minY = image.m_nHeight, maxY = -1;
		for (int y = 1; y < image.m_nHeight - 1; ++y)
		{
			const uint8* p = image.Row(y) + image.m_nPixelSize;
			for (int x = 1; x < image.m_nWidth - 1; ++x, p += image.m_nPixelSize)
			{
				if (p[0] == 255)
					continue;
				minX = std::min(minX, x), maxX = std::max(maxX, x);
				minY = std::min(minY, y), maxY = std::max(maxY, y);
			}
		}
		int64 boxWidth = 1, boxHeight = 1;
		if (maxX >= 0)
		{
			boxWidth = maxX - minX + 1;
			boxHeight = maxY - minY + 1;
		}
		else
			minX = maxX = minY = maxY = 0;
		const double area = double(image.m_nWidth) * double(image.m_nHeight);
		// The box must cover under 1% of the image and span less than a tenth of each side, in
		// whole pixels. At 64 by 64 a 6 by 6 box passes (36 / 4096 = 0.0088, span 5 < 6), while 7
		// by 5 fails on its span of 6. An all-white image counts as a box of one pixel; below 10
		// pixels on a side the tenth is 0 and nothing passes.
		if (!(double(boxWidth * boxHeight) / area < 0.01 && (maxX - minX) < image.m_nWidth / 10 &&
		      (maxY - minY) < image.m_nHeight / 10))
			return false;
		// The first pixel lies on the skipped border and may not be white, so it is set to white
		// before the colour is read from it. This changes the caller's image, but alpha is kept.
		first[0] = first[1] = first[2] = 255;
	}
	color[0] = first[0] / 255.0f;
	color[1] = first[1] / 255.0f;
	color[2] = first[2] / 255.0f;
	// An RGB image has no alpha to report and gets 0, not 1.
	color[3] = hasAlpha ? first[3] / 255.0f : 0.0f;
	return true;
}

bool AssembleCubeMapCross(const char* oldName, FloatBitMap_t& cross, CUtlString& sourcePath)
{
	CUtlString single;
	if (FindSourceImageForTexture(oldName, single))
	{
		sourcePath = single;
		FloatBitMap_t image;
		if (!LoadCubeFace(single.Get(), image))
			return false;
		const int width = image.Width(), height = image.Height();
		// A single square image serves as all six faces. The region bounds passed to the copy are
		// inclusive, hence s - 1. The rest of the 4 by 3 canvas stays at the zeros set by Clear.
		if (width == height)
		{
			const int s = width;
			cross.Init(4 * s, 3 * s, 1, image.GetChannelMask());
			cross.Clear(0, 0, 0, 0);
			const int places[6][2] = {{s, 0}, {0, s}, {s, s}, {2 * s, s}, {3 * s, s}, {s, 2 * s}};
			for (const auto& place : places)
				cross.CopyRegionFrom(image, 0, s - 1, 0, s - 1, 0, 0, place[0], place[1], 0);
			return true;
		}
		// Tests for 4:3 without division, in 64 bits: 1024 by 768 gives 3072 on both sides. Such
		// an image is already a cross, but its halves are exchanged: columns 0 to 511 move to 512
		// and columns 512 to 1023 move to 0.
		if (int64(width) * 3 == int64(height) * 4)
		{
			cross.Init(width, height, 1, image.GetChannelMask());
			cross.Clear(0, 0, 0, 0);
			const int half = width / 2;
			cross.CopyRegionFrom(image, 0, half - 1, 0, height - 1, 0, 0, half, 0, 0);
			cross.CopyRegionFrom(image, half, width - 1, 0, height - 1, 0, 0, 0, 0, 0);
			return true;
		}
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
		                  "ERROR! Cubemap %s is not 4:3 aspect ratio with dimensions %dx%d!\n",
		                  CDisplayPath(single.Get()).Get(), width, height);
		return false;
	}

	// bk, rt, ft, lf, up, dn go to these squares of the cross (in face sizes).
	constexpr const char* kEndings[6] = {"bk", "rt", "ft", "lf", "up", "dn"};
	// Column and row in units of one face, matching kEndings by index. With faces of 256 the cross
	// is 1024 by 768 and "rt" starts at 256, 256.
	constexpr int kPlaces[6][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {1, 0}, {1, 2}};
	int size = 0;
	for (int face = 0; face < 6; ++face)
	{
		const std::string faceName = std::string(oldName) + kEndings[face];
		CUtlString facePath;
		if (!FindSourceImageForTexture(faceName.c_str(), facePath))
		{
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, "ERROR! Can't find cube face texture %s!\n",
			                  CDisplayPath(faceName.c_str()).Get());
			return false;
		}
		FloatBitMap_t image;
		if (!LoadCubeFace(facePath.Get(), image))
			return false;
		if (image.Width() != image.Height() || image.Depth() != 1)
		{
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
			                  "ERROR! Cubemap face %s is not square with dimensions %dx%dx%d!\n",
			                  CDisplayPath(facePath.Get()).Get(), image.Width(), image.Height(), image.Depth());
			return false;
		}
		// The first face fixes the size and channel mask of the whole cross, so the later ones are
		// checked against it and must have the same width.
		if (face == 0)
		{
			size = image.Width();
			cross.Init(4 * size, 3 * size, 1, image.GetChannelMask());
			cross.Clear(0, 0, 0, 0);
		}
		else if (image.Width() != size)
		{
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
			                  "ERROR! Cubemap face %s does not match the resolution of the other faces with size "
			                  "%dx%dx%d!\n",
			                  CDisplayPath(facePath.Get()).Get(), image.Width(), image.Height(), image.Depth());
			return false;
		}
		cross.CopyRegionFrom(image, 0, size - 1, 0, size - 1, 0, 0, kPlaces[face][0] * size, kPlaces[face][1] * size,
		                     0);
		// Overwritten for each face, so the caller ends up with the path of the last one, "dn",
		// and takes the texture settings from it.
		sourcePath = facePath;
	}
	return true;
}

bool ProcessFallbackTexture(KeyValues* newMaterial, const char* suffix, const char* keyName,
                            const MaterialSubrect_t& subrect)
{
	constexpr const char* kFallback = "lights/white.tga";
	if (ProcessTexture(kFallback, newMaterial, suffix, keyName, 0, PTC_NONE, subrect, "", ""))
		return true;
	CBufferString core;
	if (!g_pFullFileSystem ||
	    !g_pFullFileSystem->RelativePathToFullPath("materials/lights/white_color.tga", "QUARN2_CORE_CONTENT", core))
		return false;
	// Uses the core file as source but keeps the fallback's own name for the destination, so the
	// material refers to the same kind of path whichever attempt succeeded.
	return CopySourceArt(kFallback, newMaterial, suffix, keyName, "", "", CUtlString(core.Get()), false);
}

bool ProcessTexture(const char* oldName, KeyValues* newMaterial, const char* suffix, const char* keyName, int32 options,
                    int32 colorSpace, const MaterialSubrect_t& subrect, const char* firstEnding,
                    const char* secondEnding, bool* singleColor, float* color)
{
	// Cleared before the first return, so a caller never reads a value left over from an earlier
	// texture.
	if (singleColor)
		*singleColor = false;
	if (!oldName || !newMaterial || !keyName)
		return false;
	suffix = suffix ? suffix : "";
	// A name that climbs out of the materials folder, or an absolute one, would make every path below it leave
	// the trees: refused. One that only holds "..\\" inside a folder name is reported and converted.
	const bool escaping = IsEscapingRelativePath(oldName);
	if (escaping || std::strstr(oldName, "..\\"))
	{
		Log_Warning(LOG_ZMTTOZMAT,
		            "ProcessTexture(395): ProcessTexture: Relative path name found for base texture %s! Recommend "
		            "fixing source asset so it can import normally. \n",
		            CDisplayPath(oldName).Get());
		Log_Warning(LOG_ZMTTOZMAT,
		            "ProcessTexture(396): If you do not, you will have to manually edit the imported zmat and integ "
		            "any created textures!! Then blacklist this zmat!\n");
		if (escaping)
			return false;
	}

	if (HasSheetSource(oldName))
	{
		// The sheet conversion writes below its export root: here the new content tree.
		CBufferString exportContent;
		if (g_pFullFileSystem && g_pFullFileSystem->GetSearchPath("EXPORT_CONTENT", false, &exportContent, 1))
			SetParticleExportRoot(exportContent.Get());
		// The result is final: a sheet that fails to import is not tried again as an ordinary
		// texture.
		const bool imported = ImportSheetTexture(oldName, newMaterial, keyName);
		if (!imported)
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, "ERROR! ImportSheetTexture( %s ) failed!\n",
			                  CDisplayPath(oldName).Get());
		return imported;
	}
	if (options & PTF_CUBE_MAP)
		return ProcessCubeMap(oldName, newMaterial, suffix, keyName, firstEnding, secondEnding);

	if (subrect.IsEmpty() && colorSpace == PTC_NONE && (options == 0 || (options & PTF_KEEP_ALPHA)))
	{
		CUtlString source;
		bool volume = false;
		bool found = FindSourceImageForTexture(oldName, source);
		// Art that exists only as numbered slices is found through its first one. Without
		// PTF_VOLUME_SLICES that first slice is copied alone, as a flat texture.
		if (!found && FindSourceImageForTexture((std::string(oldName) + "_z000").c_str(), source))
		{
			found = true;
			volume = (options & PTF_VOLUME_SLICES) != 0;
		}
		if (found)
			return CopySourceArt(oldName, newMaterial, suffix, keyName, firstEnding, secondEnding, source, volume);
		if (IsVerbose())
			Log_Warning(LOG_ZMTTOZMAT, "\tProcessTexture:: Couldn't find orignal source texture (tga, psd) for %s!\n",
			            CDisplayPath(oldName).Get());
		// Not finding art to copy isn't a failure yet. The name is noted and the code goes on to
		// the route that can rebuild the image from the ZTF.
		AddToMissingArtList(oldName);
	}

	std::string destination = GetImportedTextureName(oldName, suffix, firstEnding, secondEnding);
	const CUtlString ztfPath = GetZTFPathForTexture(oldName);
	// The record holds whole textures: a subrect of one that was converted before still needs its own file.
	if (subrect.IsEmpty())
	{
		bool solid = false;
		float cached[4];
		// A hit spares loading and converting a texture that several materials share. It gives the
		// key the same value as the first conversion did, a colour or a file name, and repeats the
		// colour outputs.
		if (LookupConvertedDestTexture(destination.c_str(), solid, cached))
		{
			if (solid)
				StoreSingleColor(newMaterial, keyName, cached, singleColor, color);
			else
				newMaterial->SetString(keyName, destination.c_str());
			return true;
		}
	}
	// On this route the ZTF has to exist even if source art could be loaded. The call also logs
	// and records a missing one for the report at the end.
	if (!ProcessTextureFindsZTF(ztfPath.Get()))
		return false;

	ByteBitmap_t image;
	CUtlString sourcePath;
	CUtlString ztfFullPath;
	// From here on sourcePath tells where the pixels came from: it is emptied on failure, and the
	// later steps choose the source for the texture settings by its length.
	if (!LoadSourceImageForTexture(image, oldName, sourcePath))
	{
		image.Clear();
		sourcePath = "";
		if (IsVerbose())
			Log_Warning(LOG_ZMTTOZMAT,
			            "\tProcessTexture: Unable to find source texture(s) for %s, Converting ZTF to sources.\n",
			            CDisplayPath(ztfPath.Get()).Get());
		RecordTextureWithoutSource(ztfPath.Get());
		CUtlString rebuilt(destination.c_str());
		if (!ConvertTextureZTFtoSources(rebuilt, oldName, ztfFullPath))
		{
			// With the switch set, the call succeeds although the key was not set and no record
			// was made, so true doesn't prove that the material has this texture.
			if (MissingTexturesAllowed())
			{
				LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kCyan,
				                  "\tProcessTexture: Unable to find source texture(s) for %s but ignoring due to "
				                  "-allowmissingtextures on the command line.\n",
				                  CDisplayPath(ztfPath.Get()).Get());
				return true;
			}
			WriteErrorShader(newMaterial, ztfPath.Get());
			return false;
		}
		// The conversion takes the wanted name and may hand back another, for instance with a
		// different extension. The settings, the record and the key must all use the name it
		// returned.
		destination = rebuilt.Get();
		// Only a TGA is read back for further steps. For another type the image stays empty, so
		// the pixel steps and the write below are passed over and the material names the file as
		// the conversion left it.
		if (HasFileExtension(destination.c_str(), "tga") &&
		    !LoadTGAIntoBitmap(destination.c_str(), "EXPORT_CONTENT", image, IMAGE_FORMAT_RGBA8888, 2.2f))
		{
			Log_Warning(LOG_ZMTTOZMAT, "ProcessTexture: Couldn't read source texture TGA %s generated from ztf %s",
			            CDisplayPath(destination.c_str()).Get(), CDisplayPath(ztfPath.Get()).Get());
			image.Clear();
		}
	}

	bool subrectApplied = false;
	ApplySubrect(image, subrect, destination, subrectApplied);
	if (!ApplyChannelOperations(image, options, colorSpace, oldName))
		return false;

	float rgba[4] = {0, 0, 0, 0};
	bool solid = false;
	// A colour replaces the file only when no options were given or the image was reduced to grey.
	// With PTF_KEEP_ALPHA alone, even an image of one colour stays a texture.
	if (image.m_pBuffer && IsRGBAorRGB(image) && (options == 0 || (options & PTF_ANY_TO_GREY)))
		solid = IsSingleColorImage(image, (options & PTF_NEARLY_WHITE_IS_WHITE) != 0, rgba);
	if (solid)
	{
		StoreSingleColor(newMaterial, keyName, rgba, singleColor, color);
		// A colour taken from a cut describes only that rectangle, so it isn't recorded; the
		// record speaks for whole textures.
		if (!subrectApplied)
			RecordConvertedDestTexture(destination.c_str(), true, rgba);
		return true;
	}

	// Settings come from the source art if it was found, otherwise from the ZTF the image was
	// rebuilt from. A colour has already returned above and gets none, as there is no file for
	// them to describe.
	if (sourcePath.Length() > 1)
	{
		if (!CreateTextureSettingsFromLegacySourceTexture(sourcePath, CUtlString(destination.c_str())))
		{
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
			                  "\tProcessTexture:: Error calling CreateTextureSettingsFromLegacySourceTexture() for "
			                  "%s!\n",
			                  CDisplayPath(sourcePath.Get()).Get());
			return false;
		}
	}
	else if (ztfFullPath.Length() > 1 &&
	         !CreateTextureSettingsFromLegacyZTF(ztfFullPath, CUtlString(destination.c_str())))
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
		                  "\tProcessTexture:: Error calling CreateTextureSettingsFromLegacyZTF() for %s!\n",
		                  CDisplayPath(ztfFullPath.Get()).Get());
		return false;
	}

	// Written before the key is set and the destination remembered: a texture that could not be written must neither
	// be named by the material nor found by the next material as done.
	std::string fullDestination;
	if (image.m_pBuffer)
	{
		// Keeping alpha takes precedence: with both PTF_KEEP_ALPHA and a grey option the file is
		// RGBA, not one channel. Without either, alpha is dropped.
		const ImageFormat target = (options & PTF_KEEP_ALPHA)    ? IMAGE_FORMAT_RGBA8888
		                           : (options & PTF_ANY_TO_GREY) ? IMAGE_FORMAT_I8
		                                                         : IMAGE_FORMAT_RGB888;
		if (!GetExportContentWritePath(destination.c_str(), fullDestination) ||
		    !WriteTGAFileAndAddToPerforce(fullDestination.c_str(), "EXPORT_CONTENT", image, target))
		{
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, "\tProcessTexture: could not write %s for %s\n",
			                  CDisplayPath(destination.c_str()).Get(), CDisplayPath(oldName).Get());
			return false;
		}
	}
	if (!subrectApplied)
		RecordConvertedDestTexture(destination.c_str(), false, rgba);
	newMaterial->SetString(keyName, destination.c_str());
	if (image.m_pBuffer)
	{
		CheckIfIdenticalFileIsHigherInPath(fullDestination.c_str());
		if (sourcePath.Length() > 1)
		{
			// Only converted pixels were written here, so the original is recorded for
			// AddMissingSourceArt, which copies PSD files that weren't copied already. Its set
			// compares paths exactly, so the case on disk is settled first to keep one file from
			// appearing under two spellings.
			CBufferString corrected;
			if (!Z_DetermineCorrectFileCase(sourcePath.Get(), corrected))
			{
				LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
				                  "\tERROR calling Z_DetermineCorrectFileCase() to fixup file case on \"%s\"!",
				                  CDisplayPath(sourcePath.Get()).Get());
				return false;
			}
			RecordOriginalArt(corrected.Get());
		}
	}
	return true;
}
