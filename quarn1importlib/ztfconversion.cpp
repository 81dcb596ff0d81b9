/*
 * Unpacks .ztf textures into source images under EXPORT_CONTENT and derives the settings that go
 * with them. ConvertZTFtoSources does the main work: it loads the texture, maps the output name,
 * writes one image per frame, face and depth slice, and adds an .mks file for animations and
 * sprite sheets. CreateTextureSettingsFromLegacyZTF separately turns texture flags into a .txt
 * beside the new image. Textures are addressed by path, or by a name that GetZTFPathForTexture
 * places under materials/.
 */
#include <quarn1importlib/ztfconversion.h>

#include "importhelpers.h"
#include "logcolors.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/sourceimages.h>
#include <quarn1importlib/spritesheet.h>
#include <quarn1importlib/texturebookkeeping.h>

#include <bitmap/imageconvert.h>
#include <bitmap/tga.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <texturelib/ztfdescription.h>
#include <texturelib/ztftexture.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The face suffixes of cube maps, in the order the faces are stored; the seventh face of old files last.
const char* const kFaceSuffixes[] = {"rt", "lf", "bk", "ft", "up", "dn", "sph"};

// Lets the many early returns below give the texture back through DestroyZTFTexture, the
// counterpart of CreateZTFTexture, instead of a plain delete.
struct ZTFDeleter_t
{
	void operator()(CZTFTexture* p) const { DestroyZTFTexture(p); }
};
using ZTFPtr = std::unique_ptr<CZTFTexture, ZTFDeleter_t>;

std::string PathWithoutExtension(const char* path) { return CUtlString(path).StripExtension().Get(); }

std::string FileNamePart(const std::string& path)
{
	const std::size_t slash = path.find_last_of("/\\");
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A normal map named like one, unless it is the roughness made from one: its green channel follows the old rule.
bool IsLegacyNormalMapName(const char* newImage)
{
	return ContainsNoCase(newImage, "_normal") && !ContainsNoCase(newImage, "_rough");
}

void ZmtWarning(const char* fmt, const char* a, const char* b = nullptr)
{
	LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, fmt, a, b);
}

// The PFM bytes of RGB float pixels: header, then the rows in order as the float bitmap's writer lays them out.
void ComposePFM(const float* pPixels, int width, int height, CUtlBuffer& out)
{
	// In a PFM header "PF" means three colour channels, and the negative scale says that the
	// floats are little-endian.
	out.Printf("PF\n%d %d\n-1.000000\n", width, height);
	// Three floats make 12 bytes a pixel, so a 2 x 2 image has 48 bytes of data.
	out.Put(pPixels, width * height * 3 * int(sizeof(float)));
}

// Writes one source image; false (after a red warning) when it could not be encoded or written.
bool WriteSourceImage(const std::string& fileName, CUtlBuffer& contents)
{
	if (WriteFileAndEditAddToPerforceSimple(fileName.c_str(), "EXPORT_CONTENT", contents, nullptr))
		return true;
	ZmtWarning("\tConvertZTFtoSources: Couldn't write %s\n", CDisplayPath(fileName.c_str()).Get());
	return false;
}
} // namespace

CUtlString GetZTFPathForTexture(const char* textureName)
{
	// Example: both "brick/wall01" and "brick/wall01.tga" give materials, brick and wall01.ztf as
	// the parts of the path.
	std::string path = PathWithoutExtension((std::string("materials/") + (textureName ? textureName : "")).c_str());
	path += ".ztf";
	// FixTexturePathSeparators edits the characters in place, so it gets a writable copy with its
	// own terminator.
	std::vector<char> text(path.begin(), path.end());
	text.push_back('\0');
	FixTexturePathSeparators(text.data());
	return CUtlString(text.data());
}

bool HasFileExtension(const char* path, const char* extension)
{
	if (!path || !extension)
		return false;
	const char* own = Z_GetFileExtension(path);
	// A path without an extension is compared as having an empty one; upper and lower case are
	// alike.
	return Z_stricmp_fast(own ? own : "", extension) == 0;
}

bool GetZTFDimensions(const char* textureName, int& width, int& height)
{
	const CUtlString path = GetZTFPathForTexture(textureName);
	CUtlBuffer file;
	if (!g_pFullFileSystem || !g_pFullFileSystem->ReadFile(path.Get(), "IMPORT_GAME", file))
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, "GetZTFDimensions: Couldn't read %s\n",
		                  CDisplayPath(path.Get()).Get());
		return false;
	}
	ZTFPtr texture(CreateZTFTexture());
	if (!texture || !texture->Unserialize(file, false, 0))
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, "GetZTFDimensions: *** Error reading in .ZTF file %s\n",
		                  CDisplayPath(path.Get()).Get());
		return false;
	}
	// The outputs are set only here, so after a failure the caller's width and height are
	// unchanged.
	width = texture->Width();
	height = texture->Height();
	return true;
}

bool CreateTextureSettingsFromLegacyZTF(const CUtlString& ztfPath, const CUtlString& newImage)
{
	CUtlBuffer file;
	if (!g_pFullFileSystem || !g_pFullFileSystem->ReadFile(ztfPath.Get(), nullptr, file))
	{
		Warning("CreateTextureSettingsFromLegacyZTF: Couldn't read %s\n", CDisplayPath(ztfPath.Get()).Get());
		return false;
	}
	ZTFPtr texture(CreateZTFTexture());
	if (!texture || !texture->Unserialize(file, true, 0))
	{
		Warning("CreateTextureSettingsFromLegacyZTF: *** Error unserializing .ZTF file %s\n",
			CDisplayPath(ztfPath.Get()).Get());
		return false;
	}
	KeyValues* settings = new KeyValues("settings");
	const uint32 flags = texture->Flags();
	// The flags name the texture axes S, T, U and the settings name them u, v, w: the U flag
	// therefore sets clampw, not clampu.
	if (flags & TEXTUREFLAGS_CLAMPS)
		settings->SetInt("clampu", 1);
	if (flags & TEXTUREFLAGS_CLAMPT)
		settings->SetInt("clampv", 1);
	if (flags & TEXTUREFLAGS_CLAMPU)
		settings->SetInt("clampw", 1);
	// "wall_normal.tga" gets the key, "wall_normal_rough.tga" does not.
	if (IsLegacyNormalMapName(newImage.Get()))
		settings->SetInt("legacy_quarn1_inverted_normal", 1);
	bool ok = true;
	// With nothing to set, no file is written and the call still succeeds. Otherwise "wall.tga"
	// gets its settings in "wall.txt".
	if (settings->GetFirstSubKey())
	{
		CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
		settings->RecursiveSaveToFile(text, 0);
		const std::string target = PathWithoutExtension(newImage.Get()) + ".txt";
		// Settings that are not written leave the new image compiled wrongly: a failure, not a success.
		if (text.TellMaxPut() > 0 &&
			!WriteFileAndEditAddToPerforceSimple(target.c_str(), "EXPORT_CONTENT", text, nullptr))
		{
			Warning("CreateTextureSettingsFromLegacyZTF: unable to write %s (settings of %s)\n",
				CDisplayPath(target.c_str()).Get(), CDisplayPath(ztfPath.Get()).Get());
			ok = false;
		}
	}
	// KeyValues are released through deleteThis. No path returns between the creation and this
	// line, so a new early return would have to release them too.
	settings->deleteThis();
	return ok;
}

// newImage comes in as the wanted name and goes out as the file to use: an image, or the .mks when
// one was made. After a failure, images already written stay on disk and newImage may already name
// one of them.
bool ConvertZTFtoSources(CUtlString& newImage, const char* ztfPath, CUtlString& ztfFullPath)
{
	ztfFullPath.Set("");
	if (!ztfPath || !g_pFullFileSystem || !g_pFullFileSystem->FileExists(ztfPath, "IMPORT_GAME"))
	{
		ZmtWarning("\tConvertZTFtoSources: missing ztf %s\n", CDisplayPath(ztfPath).Get());
		// Only a missing texture is recorded; one that exists but cannot be read or parsed is just
		// warned about.
		RecordMissingZTF(ztfPath ? ztfPath : "");
		return false;
	}
	CUtlBuffer file;
	if (!g_pFullFileSystem->ReadFile(ztfPath, "IMPORT_GAME", file))
	{
		ZmtWarning("\tConvertZTFtoSources: Couldn't read %s\n", CDisplayPath(ztfPath).Get());
		return false;
	}
	ZTFPtr texture(CreateZTFTexture());
	if (!texture || !texture->Unserialize(file, false, 0))
	{
		ZmtWarning("\tConvertZTFtoSources: *** Error unserializing .ZTF file %s\n", CDisplayPath(ztfPath).Get());
		return false;
	}
	{
		CBufferString full;
		// Stays empty when no absolute path is found, and the conversion goes on without it.
		if (g_pFullFileSystem->RelativePathToFullPath(ztfPath, "IMPORT_GAME", full) && Z_IsAbsolutePath(full.Get()))
			ztfFullPath.Set(full.Get());
	}

	std::string base;
	{
		// A relative name follows the naming rules of the new tree; an absolute one was already made by them.
		CBufferString mapped;
		const std::string stripped = PathWithoutExtension(newImage.Get());
		// When no mapped name can be made, the stripped name is used as it came.
		base = !Z_IsAbsolutePath(stripped.c_str()) && GenerateQuarn2Filename(stripped.c_str(), nullptr, mapped)
			? mapped.Get()
			: stripped;
		base = PathWithoutExtension(base.c_str());
		for (char& c : base)
			if (c == '\\')
				c = '/';
	}

	const uint32 flags = texture->Flags();
	auto message = [](const char* fmt, auto... args) { LoggingSystem_Log(LOG_ZMTTOZMAT, LS_MESSAGE, fmt, args...); };
	message("\t\tztf width: %d\n", texture->Width());
	message("\t\tztf height: %d\n", texture->Height());
	message("\t\tztf depth: %d\n", texture->Depth());
	message("\t\tztf numFrames: %d\n", texture->FrameCount());
	int flagCount = 0;
	const ZTFFlagName_t* flagNames = GetZTFFlagNames(flagCount);
	for (int i = 0; i < flagCount; ++i)
		message("\t\tTEXTUREFLAGS_%s=%s\n", flagNames[i].m_pName, (flags & flagNames[i].m_nFlag) ? "true" : "false");
	const float* reflectivity = texture->Reflectivity();
	message("\t\tztf reflectivity: %f %f %f\n", double(reflectivity[0]), double(reflectivity[1]), double(reflectivity[2]));
	// The eight-bit flag wins when both alpha flags are set.
	message("\t\ttransparency: %s", (flags & TEXTUREFLAGS_EIGHTBITALPHA) ? "eightbitalpha\n"
			: (flags & TEXTUREFLAGS_ONEBITALPHA)                         ? "onebitalpha\n"
																		 : "noalpha\n");
	const ImageFormat format = texture->Format();
	message("\t\tztf format: %s\n", ImageLoader::GetImageFormatName(format));

	const int nFaces = texture->FaceCount();
	const int nFrames = texture->FrameCount();
	const bool bCube = texture->IsCubeMap();
	if (bCube)
		message("\tConvertZTFtoSources: cubemap found %s\n", CDisplayPath(ztfPath).Get());
	if (nFaces != 1)
		message("\tConvertZTFtoSources: using faces %s\n", CDisplayPath(ztfPath).Get());
	if (nFrames != 1)
		message("\tConvertZTFtoSources: found frames %s\n", CDisplayPath(ztfPath).Get());

	const bool bHalfFloat = format == IMAGE_FORMAT_RGBA16161616F;
	// The order of the tests matters: the format's info is looked up only after the format is
	// known to be valid.
	const bool bAlpha = ImageLoader::IsValidImageFormat(format) && format != IMAGE_FORMAT_UNKNOWN &&
		ImageLoader::ImageFormatInfo(format)->m_nNumAlphaBits != 0;
	// Half floats keep their range as RGB floats, without alpha. Formats with alpha bits go
	// through BGRA8888, as do ATI1N and ATI2N, and the rest through BGR888.
	const ImageFormat middle = bHalfFloat ? IMAGE_FORMAT_RGB323232F
		: (bAlpha || format == IMAGE_FORMAT_ATI1N || format == IMAGE_FORMAT_ATI2N) ? IMAGE_FORMAT_BGRA8888
																				  : IMAGE_FORMAT_BGR888;
	// The TGA step takes red first, so the channels are swapped in a second conversion: BGRA8888
	// becomes RGBA8888, BGR888 becomes RGB888.
	const ImageFormat written = middle == IMAGE_FORMAT_BGRA8888 ? IMAGE_FORMAT_RGBA8888 : IMAGE_FORMAT_RGB888;

	for (int frame = 0; frame < nFrames; ++frame)
	{
		int W, H, D;
		// Only mip level 0, the full size, is exported.
		texture->ComputeMipLevelDimensions(0, &W, &H, &D);
		if (D != 1)
			message("\tConvertZTFtoSources: found depth %s\n", CDisplayPath(ztfPath).Get());
		// Example: a 64 x 64 DXT1 slice is 16 x 16 blocks of 8 bytes, 2048 in all, so slice 2
		// starts at byte 4096.
		const int64 nSlice = ImageLoader::GetMemRequired64(W, H, 1, 1, format);
		const int64 nMiddle = ImageLoader::GetMemRequired64(W, H, 1, 1, middle);
		// Faces and slices of a frame share one size, so both buffers are reused for all of them.
		std::vector<uint8> decoded(static_cast<size_t>(nMiddle));
		std::vector<uint8> pixels(static_cast<size_t>(ImageLoader::GetMemRequired64(W, H, 1, 1, written)));
		for (int face = 0; face < nFaces; ++face)
			for (int z = 0; z < D; ++z)
			{
				// The name is built as base, face, frame, slice, extension. Frame 1 of the first
				// face of an animated cube map "sky" is "skyrt001.tga"; slice 2 of a single-frame
				// volume "fog" is "fog_z002.tga".
				std::string fileName = base;
				// The bound is the length of kFaceSuffixes, which has seven entries.
				if (bCube && face < 7)
					fileName += kFaceSuffixes[face];
				char number[16];
				if (nFrames > 1)
				{
					snprintf(number, sizeof(number), "%03d", frame);
					fileName += number;
				}
				if (texture->Depth() > 1)
				{
					snprintf(number, sizeof(number), "_z%03d", z);
					fileName += number;
				}
				fileName += bHalfFloat ? ".pfm" : ".tga";

				// Slices of block formats are whole blocks: step by the slice's size, not by texels.
				const uint8* pSlice = texture->ImageData(frame, face, 0) + z * nSlice;
				if (!ImageLoader::ConvertImageFormat(pSlice, format, decoded.data(), middle, W, H))
				{
					ZmtWarning("\tConvertZTFtoSources: Error converting from %s to %s\n",
						ImageLoader::GetImageFormatName(format), ImageLoader::GetImageFormatName(middle));
					return false;
				}
				CUtlBuffer out;
				if (bHalfFloat)
					ComposePFM(reinterpret_cast<const float*>(decoded.data()), W, H, out);
				else
				{
					if (!ImageLoader::ConvertImageFormat(decoded.data(), middle, pixels.data(), written, W, H))
					{
						ZmtWarning("\tConvertZTFtoSources: Error converting from %s to %s\n",
							ImageLoader::GetImageFormatName(middle), ImageLoader::GetImageFormatName(written));
						return false;
					}
					if (!TGAWriter::WriteToBuffer(pixels.data(), out, W, H, written, written))
					{
						ZmtWarning("\tConvertZTFtoSources: Couldn't encode %s as a TGA image\n",
							CDisplayPath(fileName.c_str()).Get());
						return false;
					}
				}
				if (!WriteSourceImage(fileName, out))
					return false;
				// Each face and frame overwrites the name, but later slices do not: a six-face
				// cube map "sky" ends as "skydn.tga", a volume as the first slice of its last face
				// and frame.
				if (z == 0)
					newImage.Set(fileName.c_str());
			}
	}

	const std::string mks = base + ".mks";
	if (nFrames > 1)
	{
		CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
		text.PutString("SEQUENCE 0\n");
		text.PutString("name unnamed\n");
		text.PutString("loop\n");
		text.PutString("\n");
		const std::string name = FileNamePart(base);
		// Frames are named without their folder, as the .mks lies beside them: base "fx/fire" with
		// two frames gives "frame fire000.tga 1" and "frame fire001.tga 1".
		for (int frame = 0; frame < nFrames; ++frame)
			text.Printf("frame %s%03d.tga 1\n", name.c_str(), frame);
		if (!WriteSourceImage(mks, text))
			return false;
		// The caller must use the sequence, not the last frame that the loop above left in
		// newImage.
		newImage.Set(mks.c_str());
	}
	else if (texture->HasResourceEntry(ZTF_RESOURCE_SHEET))
	{
		// Reached only by a texture of a single frame; the sheet of an animated one is not looked
		// at.
		CBufferString folders;
		g_pFullFileSystem->GetSearchPath("EXPORT_CONTENT", false, &folders, 1);
		std::string root = folders.Get();
		// Only the first folder of the list counts: "out/content;other" becomes "out/content/"
		// once the slash is added.
		if (const std::size_t semicolon = root.find(';'); semicolon != std::string::npos)
			root.resize(semicolon);
		if (!root.empty() && root.back() != '/' && root.back() != '\\')
			root += '/';
		CBufferString mksFull;
		const std::string full = Z_IsAbsolutePath(mks.c_str()) ? mks : root + mks;
		const bool bNamed =
			GenerateDestFileNameAndMakeDir(full.c_str(), "EXPORT_CONTENT", "EXPORT_CONTENT", nullptr, mksFull);
		int nSize = 0;
		const void* pSheet = texture->GetResourceData(ZTF_RESOURCE_SHEET, &nSize);
		// A sheet that is empty or cannot be placed or converted does not fail the call: newImage
		// then keeps naming the plain image.
		if (bNamed && pSheet && nSize > 0)
		{
			CUtlBuffer sheet;
			sheet.Put(pSheet, nSize);
			const std::string imageName = FileNamePart(base) + ".tga";
			if (ConvertSheetResourceToMks(sheet, ztfFullPath.Get(), mksFull.Get(), imageName.c_str(), texture->Width(),
					texture->Height()))
				newImage.Set(mks.c_str());
		}
	}
	return true;
}

// Differs from ConvertZTFtoSources only in taking a texture name; the same rules hold for newImage
// and ztfFullPath.
bool ConvertTextureZTFtoSources(CUtlString& newImage, const char* textureName, CUtlString& ztfFullPath)
{
	const CUtlString path = GetZTFPathForTexture(textureName);
	return ConvertZTFtoSources(newImage, path.Get(), ztfFullPath);
}
