#include <quarn1importlib/skyconversion.h>

#include "importhelpers.h"
#include "logcolors.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/sourceimages.h>
#include <quarn1importlib/texturebookkeeping.h>
#include <quarn1importlib/ztfconversion.h>

#include <bitmap/floatbitmap.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kFaces = 6;
constexpr int kSrgbGamma = FBM_GAMMA_SRGB;

// Face order rt, lf, bk, ft, up, dn; the four side faces may share the one ending "side".
constexpr const char* kFaceEndings[kFaces] = {"rt", "lf", "bk", "ft", "up", "dn"};
constexpr const char* kAltFaceEndings[kFaces] = {"side", "side", "side", "side", "up", "dn"};

struct FacePlace_t
{
	int m_nX; // in face sizes
	int m_nY;
};
// Where each face lies in a combined cross of the old content, and in the written cube-map cross.
constexpr FacePlace_t kOldCross[kFaces] = {{3, 1}, {1, 1}, {2, 1}, {0, 1}, {3, 0}, {3, 2}};
constexpr FacePlace_t kNewCross[kFaces] = {{2, 1}, {0, 1}, {1, 1}, {3, 1}, {1, 0}, {1, 2}};

std::string NormalizedPath(std::string path)
{
	NormalizeImportPath(path.data());
	path.resize(std::strlen(path.c_str()));
	return path;
}

// The full path of relative on pathID when the file is there.
bool ResolveExisting(const std::string& relative, const char* pathID, std::string& fullPath)
{
	if (!g_pFullFileSystem || IsEscapingRelativePath(relative.c_str()) ||
	    !g_pFullFileSystem->FileExists(relative.c_str(), pathID))
		return false;
	CBufferString full;
	if (!g_pFullFileSystem->RelativePathToFullPath(relative.c_str(), pathID, full) || full.IsEmpty())
		return false;
	fullPath = full.Get();
	return true;
}

// The c x c square of face j of a combined cross; false when the cross does not hold it.
bool CropCrossFace(const FloatBitMap_t& cross, int face, FloatBitMap_t& out)
{
	const int c = cross.Width() / 4;
	const int x0 = kOldCross[face].m_nX * c;
	const int y0 = kOldCross[face].m_nY * c;
	if (c <= 0 || y0 + c > cross.Height())
		return false;
	out.Init(c, c, 1, cross.GetChannelMask());
	for (int ch = 0; ch < FBM_ATTR_COUNT; ++ch)
	{
		if (!cross.HasChannel(ch))
			continue;
		for (int y = 0; y < c; ++y)
			for (int x = 0; x < c; ++x)
				out.Pixel(x, y, 0, ch) = cross.Pixel(x0 + x, y0 + y, 0, ch);
	}
	return true;
}

// A combined cross of the old content, read once for all six faces.
struct CrossImage_t
{
	bool m_bTried = false;
	bool m_bLoaded = false;
	FloatBitMap_t m_Image;
};
struct CrossImages_t
{
	CrossImage_t m_Pfm;
	CrossImage_t m_Psd;
	CrossImage_t m_Tga;
};

bool LoadCrossFace(CrossImage_t& cross, const std::string& relative, int face, bool pfm, FloatBitMap_t& out)
{
	if (!cross.m_bTried)
	{
		cross.m_bTried = true;
		std::string full;
		if (ResolveExisting(relative, "IMPORT_CONTENT", full))
		{
			cross.m_bLoaded =
			    pfm ? cross.m_Image.LoadFromPFM(full.c_str()) : cross.m_Image.LoadFromFile(full.c_str(), kSrgbGamma);
			if (cross.m_bLoaded && pfm)
				cross.m_Image.FlipVertical();
		}
	}
	return cross.m_bLoaded && CropCrossFace(cross.m_Image, face, out);
}

// The old texture file of the face rebuilt as source art and loaded; false after its message.
bool LoadFaceFromOldTexture(const std::string& faceTexture, FloatBitMap_t& out)
{
	const std::string ztf = NormalizedPath("materials\\" + faceTexture + ".ztf");
	if (IsVerbose())
		Log_Warning(LOG_ZMTTOZMAT, "ConvertZMTtoZSKY: Can't find cube face texture %s, Converting ZTF to sources!\n",
		            CDisplayPath(faceTexture.c_str()).Get());
	if (!g_pFullFileSystem || IsEscapingRelativePath(ztf.c_str()) ||
	    !g_pFullFileSystem->FileExists(ztf.c_str(), "IMPORT_GAME"))
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, "ConvertZMTtoZSKY: missing ztf %s\n",
		                  CDisplayPath(ztf.c_str()).Get());
		RecordMissingZTF(ztf.c_str());
		return false;
	}
	CUtlString rebuilt((ztf.substr(0, ztf.size() - 4) + ".tga").c_str());
	CUtlString ztfFullPath;
	if (!ConvertTextureZTFtoSources(rebuilt, faceTexture.c_str(), ztfFullPath))
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, "ConvertZMTtoZSKY: couldn't find sky ZTF %s\n",
		                  CDisplayPath(ztf.c_str()).Get());
		return false;
	}
	std::string full;
	if (!GetExportContentWritePath(rebuilt.Get(), full) || !out.LoadFromFile(full.c_str(), kSrgbGamma))
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, "ConvertZMTtoZSKY: couldn't load sky ZTF %s\n",
		                  CDisplayPath(ztf.c_str()).Get());
		return false;
	}
	return true;
}

// Face j by the first source that has it: its own PFM, its source art, a combined cross (PFM, PSD, TGA), its old
// texture file. highRange follows the face loaded.
bool LoadFace(const std::string& base, bool sideNaming, int face, CrossImages_t& crosses, FloatBitMap_t& out,
              bool& highRange)
{
	const std::string ownEnding = sideNaming ? kAltFaceEndings[face] : kFaceEndings[face];
	const std::string faceTexture = base + kFaceEndings[face];
	std::string full;
	if (ResolveExisting(NormalizedPath("materialsrc\\" + base + ownEnding + ".pfm"), "IMPORT_CONTENT", full) &&
	    out.LoadFromPFM(full.c_str()))
	{
		out.FlipVertical();
		highRange = true;
		return true;
	}
	CUtlString art;
	if (FindSourceImageForTexture(NormalizedPath(faceTexture).c_str(), art) && out.LoadFromFile(art.Get(), kSrgbGamma))
	{
		highRange = false;
		return true;
	}
	const std::string cross = NormalizedPath("materialsrc\\" + base);
	if (LoadCrossFace(crosses.m_Pfm, cross + ".pfm", face, true, out))
	{
		highRange = true;
		return true;
	}
	if (LoadCrossFace(crosses.m_Psd, cross + ".psd", face, false, out) ||
	    LoadCrossFace(crosses.m_Tga, cross + ".tga", face, false, out))
	{
		highRange = false;
		return true;
	}
	highRange = false;
	return LoadFaceFromOldTexture(faceTexture, out);
}

int PFMHeader(char (&header)[64], int width, int height)
{
	return std::snprintf(header, sizeof(header), "PF\n%d %d\n-1.000000\n", width, height);
}

// The bytes of a red, green and blue PFM file of that size, header included.
int64 PFMFileBytes(int width, int height)
{
	char header[64];
	return PFMHeader(header, width, height) + int64(width) * height * 3 * int64(sizeof(float));
}

// PFM bytes of a red, green and blue bitmap, rows from the top (the form FloatBitMap_t::WritePFM writes).
void EncodePFM(const FloatBitMap_t& image, CUtlBuffer& out)
{
	char header[64];
	const int length = PFMHeader(header, image.Width(), image.Height());
	out.Put(header, length);
	std::vector<float> row(std::size_t(image.Width()) * 3);
	for (int y = 0; y < image.Height(); ++y)
	{
		for (int x = 0; x < image.Width(); ++x)
			for (int c = 0; c < 3; ++c)
				row[std::size_t(x) * 3 + c] = image.Pixel(x, y, 0, c);
		out.Put(row.data(), int(row.size() * sizeof(float)));
	}
}

bool WriteTree(KeyValues* tree, const char* relative)
{
	CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
	tree->RecursiveSaveToFile(text, 0, true, false);
	std::string full;
	return GetExportContentWritePath(relative, full) &&
	       WriteFileAndEditAddToPerforceSimple(full.c_str(), "EXPORT_CONTENT", text, nullptr);
}

} // namespace

bool WriteSkyCubeTexture(const char* path, FloatBitMap_t faces[6])
{
	const int a = std::max(faces[5].Width(), faces[5].Height());
	if (a <= 0)
		return false;
	// The file is encoded whole in one buffer, which holds less than 2 GB: a larger cross could only be written cut
	// short. Refused before the cross is made, so a long thin down face costs nothing either.
	if (PFMFileBytes(4 * a, 3 * a) > int64(INT_MAX) - 1)
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
		                  "WriteSkyCubeTexture: the cube texture %s would be %dx%d (from a down face of %dx%d), more "
		                  "than a PFM file of 2 GB can hold\n",
		                  CDisplayPath(path).Get(), 4 * a, 3 * a, faces[5].Width(), faces[5].Height());
		return false;
	}
	FloatBitMap_t cross(4 * a, 3 * a, 1, FBM_ATTR_RGB_MASK);
	cross.Clear(0.0f, 0.0f, 0.0f, 0.0f);
	if (faces[4].Width() == faces[4].Height())
		faces[4].Rotate90CCW();
	for (int face = 0; face < kFaces; ++face)
	{
		const FloatBitMap_t& source = faces[face];
		const int columns = std::min(a, source.Width());
		const int rows = std::min(a, source.Height());
		const int x0 = kNewCross[face].m_nX * a;
		const int y0 = kNewCross[face].m_nY * a;
		for (int c = 0; c < 3; ++c)
		{
			// A grey face gives its one channel to all three.
			const int from = source.HasChannel(c) ? c : FBM_ATTR_RED;
			if (!source.HasChannel(from))
				continue;
			for (int y = 0; y < rows; ++y)
				for (int x = 0; x < columns; ++x)
					cross.Pixel(x0 + x, y0 + y, 0, c) = source.Pixel(x, y, 0, from);
		}
	}
	// Encoded whole before anything is written: the file is opened in revision control once, with its real bytes.
	CUtlBuffer bytes;
	EncodePFM(cross, bytes);
	std::string full;
	if (!GetExportContentWritePath(path, full))
	{
		Log_Warning(LOG_ZMTTOZMAT, "Failed get full path for dummy sky texture we supposedly wrote %s\n",
		            CDisplayPath(path).Get());
		return false;
	}
	return WriteFileAndEditAddToPerforceSimple(full.c_str(), "EXPORT_CONTENT", bytes, nullptr);
}

SkyConversionResult_t ConvertZMTtoZSKY(CUtlString& newPath, const char* oldPath, KeyValues* oldMaterial)
{
	const char* oldShader = oldMaterial->GetName();
	const std::string backslashed = NormalizedPath(oldPath ? oldPath : "");
	const bool sky = Is(oldShader, "sky") || (IsImportModBrix() && !Is(oldShader, "unlitGeneric") &&
	                                          Z_stristr_fast(backslashed.c_str(), "materials\\skybox\\"));
	if (!sky)
		return SKY_NOT_SKY;

	const char* texture = nullptr;
	for (const char* key : {"$hdrcompressedtexture", "$hdrbasetexture", "$basetexture"})
		if (!texture)
			texture = FindMaterialKeyString(oldMaterial, key);
	if (!texture)
	{
		Log_Warning(LOG_ZMTTOZMAT, "ConvertZMTtoZSKY: Failed calling GetSkyTexture()\n");
		return SKY_NOT_SKY;
	}

	int face = -1;
	bool sideNaming = false;
	for (int j = 0; j < kFaces && face < 0; ++j)
		if (_Z_strEndsWith(texture, kFaceEndings[j], false))
			face = j;
	for (int j = 0; j < kFaces && face < 0; ++j)
		if (_Z_strEndsWith(texture, kAltFaceEndings[j], false))
		{
			face = j;
			sideNaming = true;
		}
	if (face < 0)
	{
		Log_Warning(LOG_ZMTTOZMAT, "ConvertZMTtoZSKY: %s - not sure which sky face this is\n",
		            CDisplayPath(texture).Get());
		return SKY_NOT_SKY;
	}
	if (face != 0)
		return SKY_OTHER_FACE;

	const std::string name(texture);
	const std::string base = name.substr(0, name.size() - (sideNaming ? 4 : 2));
	if (IsEscapingRelativePath(base.c_str()))
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, "ConvertZMTtoZSKY: sky texture %s of %s leaves the tree\n",
		                  CDisplayPath(texture).Get(), CDisplayPath(oldPath).Get());
		return SKY_FAILED;
	}

	FloatBitMap_t faces[kFaces];
	bool highRange = false;
	CrossImages_t crosses;
	for (int j = 0; j < kFaces; ++j)
		if (!LoadFace(base, sideNaming, j, crosses, faces[j], highRange))
			return SKY_FAILED;

	CBufferString cube;
	if (!GenerateQuarn2Filename(("materials\\" + base + "_cube").c_str(), ".pfm", cube))
		return SKY_FAILED;
	const std::string cubePath = ForwardSlashes(cube.Get());
	if (!WriteSkyCubeTexture(cubePath.c_str(), faces))
	{
		Log_Warning(LOG_ZMTTOZMAT, "ConvertZMTtoZSKY: Failed calling WriteSkyCubeTexture( %s )\n",
		            CDisplayPath(cubePath.c_str()).Get());
		return SKY_FAILED;
	}

	CBufferString material;
	if (!GenerateQuarn2Filename(("materials\\" + base).c_str(), ".zmat", material))
		return SKY_FAILED;
	KeyValues* layer = new KeyValues("Layer0");
	layer->SetString("shader", "sky.zfx");
	layer->SetInt("F_TEXTURE_FORMAT2", highRange ? 6 : 1);
	layer->SetString("SkyTexture", cubePath.c_str());
	const bool materialWritten = WriteTree(layer, material.Get());
	layer->deleteThis();

	KeyValues* settings = new KeyValues("settings");
	settings->SetInt("clampu", 1);
	settings->SetInt("clampv", 1);
	settings->SetInt("nomip", 1);
	const std::string settingsPath = cubePath.substr(0, cubePath.size() - 4) + ".txt";
	const bool settingsWritten = WriteTree(settings, settingsPath.c_str());
	settings->deleteThis();
	if (!materialWritten || !settingsWritten)
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, "ConvertZMTtoZSKY: could not write \"%s\" for \"%s\"\n",
		                  CDisplayPath(materialWritten ? settingsPath.c_str() : material.Get()).Get(),
		                  CDisplayPath(oldPath).Get());
		return SKY_FAILED;
	}
	newPath = material.Get();
	return SKY_CONVERTED;
}
