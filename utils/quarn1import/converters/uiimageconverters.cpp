/*
 * Turns old textures and source images into 8-bit RGBA PNGs for the new mod's user interface. The
 * exported converters differ just in their target folder and the name they log; ConvertUiImage
 * does the work for all of them. It picks a reader by the tree the old file lies in, and both
 * readers fill the same plain texel buffer, so naming, encoding and writing don't depend on the
 * source format. The new path is settled before anything is encoded, and the output buffer gets it
 * only after the write has succeeded.
 */
#include "uiimageconverters.h"

#include "textconvertercopy.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>

#include <bitmap/floatbitmap.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <texturelib/ztftexture.h>

#include <spng.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Rows are packed without padding, so m_Texels holds width * height * 4 bytes and texel (x, y)
// starts at (y * width + x) * 4: in an image 10 wide, (3, 2) starts at byte 92. EncodePNG hands
// the buffer on with its size and relies on this.
struct Rgba8Image_t
{
	int m_nWidth = 0;
	int m_nHeight = 0;
	std::vector<uint8> m_Texels; // rows from the top, four bytes a texel
};

// Lets unique_ptr give the texture back through DestroyZTFTexture on every return path, early
// failures included.
struct ZTFDeleter_t
{
	void operator()(CZTFTexture* texture) const { DestroyZTFTexture(texture); }
};

// Level 0 (first frame, first face, first slice) of an old texture file. Read by its full path: a relative name
// would find the first folder of the old game tree that holds one, which need not be this file's folder.
bool ReadOldTextureLevel0(const char* fullPath, Rgba8Image_t& image)
{
	CUtlBuffer file;
	if (!g_pFullFileSystem->ReadFile(fullPath, nullptr, file))
		return false;
	std::unique_ptr<CZTFTexture, ZTFDeleter_t> texture(CreateZTFTexture());
	if (!texture || !texture->Unserialize(file, false, 0))
		return false;
	texture->ConvertImageFormat(IMAGE_FORMAT_RGBA8888, false);
	// The conversion's success is judged by the format the texture has afterwards. The copy below
	// counts on four bytes a texel and on a size above zero.
	if (texture->Format() != IMAGE_FORMAT_RGBA8888 || texture->Width() <= 0 || texture->Height() <= 0)
		return false;
	image.m_nWidth = texture->Width();
	image.m_nHeight = texture->Height();
	const uint8* level0 = texture->ImageData(0, 0, 0);
	if (!level0)
		return false;
	// The texels are copied because level0 points into the texture, which is destroyed when this
	// function returns. The casts come before the multiplication so that the product is formed in
	// size_t, not int.
	image.m_Texels.assign(level0, level0 + std::size_t(image.m_nWidth) * std::size_t(image.m_nHeight) * 4);
	return true;
}

// A source image (TGA, PSD, PNG, JPEG, ...) as it is stored, without gamma conversion.
bool ReadSourceImage(const char* fullPath, Rgba8Image_t& image)
{
	FloatBitMap_t bitmap;
	if (!bitmap.LoadFromFile(fullPath, FBM_GAMMA_NONE) || bitmap.IsEmpty())
		return false;
	image.m_nWidth = bitmap.Width();
	image.m_nHeight = bitmap.Height();
	image.m_Texels.resize(std::size_t(image.m_nWidth) * std::size_t(image.m_nHeight) * 4);
	std::size_t i = 0;
	for (int y = 0; y < image.m_nHeight; ++y)
		for (int x = 0; x < image.m_nWidth; ++x)
			for (int c = 0; c < 4; ++c)
			{
				// A missing colour channel repeats channel 0 and a missing alpha counts as opaque,
				// so a one-channel image with the value 0.5 becomes the grey texel 128, 128, 128,
				// 255.
				const float value =
				    bitmap.HasChannel(c) ? bitmap.Pixel(x, y, 0, c) : (c == 3 ? 1.0f : bitmap.Pixel(x, y, 0, 0));
				// Values outside 0 to 1 are clamped before the cast: 1.2 gives 255 and -0.1 gives
				// 0. fmax returns its other argument for a NaN, which therefore becomes 0.
				image.m_Texels[i++] = uint8(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f));
			}
	return true;
}

// Appends the finished PNG to out and returns true; on failure nothing is put there.
bool EncodePNG(const Rgba8Image_t& image, CUtlBuffer& out)
{
	spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
	if (!ctx)
		return false;
	spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
	spng_ihdr header = {};
	header.width = uint32(image.m_nWidth);
	header.height = uint32(image.m_nHeight);
	header.bit_depth = 8;
	header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
	// SPNG_FMT_PNG says the texels already have the layout declared in the header, and
	// SPNG_ENCODE_FINALIZE ends the PNG stream after the image data. Encoding is tried only if the
	// header was accepted.
	bool ok = spng_set_ihdr(ctx, &header) == 0 && spng_encode_image(ctx, image.m_Texels.data(), image.m_Texels.size(),
	                                                                SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0;
	if (ok)
	{
		std::size_t length = 0;
		int error = 0;
		void* png = spng_get_png_buffer(ctx, &length, &error);
		ok = png && error == 0;
		if (ok)
			out.Put(png, int(length));
		// spng_get_png_buffer passes ownership of the buffer to the caller, so it is freed here
		// and not by spng_ctx_free. A null pointer is harmless to free.
		std::free(png);
	}
	spng_ctx_free(ctx);
	return ok;
}

std::string WithoutExtension(const char* path) { return CUtlString(path).StripExtension().Get(); }

ImportResult_t ConvertUiImage(const char* converter, const char* folder, const char* oldPath, char* outPath,
                              int outSize)
{
	textconv::ClearOutPath(outPath, outSize);
	if (!oldPath || !g_pFullFileSystem)
		return IMPORT_RESULT_FAILED;
	// Old textures lie in the old game tree, source images in the old content tree.
	CBufferString relative;
	Rgba8Image_t image;
	bool read = false;
	// The game tree is asked first, so a path found under both trees is treated as a texture and
	// must be a .ztf.
	if (g_pFullFileSystem->FullPathToRelativePathEx(oldPath, "IMPORT_GAME", relative))
	{
		if (!HasFileExtension(oldPath, "ztf"))
		{
			textconv::ReportConversionFailure(converter, "\"%s\" is no old texture (.ztf)\n",
			                                  CDisplayPath(oldPath).Get());
			return IMPORT_RESULT_FAILED;
		}
		read = ReadOldTextureLevel0(oldPath, image);
	}
	else if (g_pFullFileSystem->FullPathToRelativePathEx(oldPath, "IMPORT_CONTENT", relative))
		read = ReadSourceImage(oldPath, image);
	else
	{
		textconv::ReportConversionFailure(converter, "\"%s\" is not in the old game or content tree\n",
		                                  CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	if (!read)
	{
		textconv::ReportConversionFailure(converter, "could not read the image of \"%s\"\n",
		                                  CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}

	// With the folder "lumira/images/econ/", the relative path "a\b.ztf" becomes
	// "lumira/images/econ/a/b" once the slashes are turned. The extension is dropped first because
	// the new file is a PNG whatever the source was.
	std::string target = folder + WithoutExtension(relative.Get());
	for (char& c : target)
		c = c == '\\' ? '/' : c;
	CBufferString named(target.c_str());
	NormalizeQuarn2FileName(named, ".png");
	std::string fullPath;
	if (IsEscapingRelativePath(named.Get()) || !GetExportContentWritePath(named.Get(), fullPath))
	{
		textconv::ReportConversionFailure(converter, "\"%s\" has no place in the new content tree\n",
		                                  CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	// The driver keeps the output path the converter hands back; a path cut to fit would name another file.
	if (outPath && outSize > 0 && static_cast<int>(fullPath.size()) >= outSize)
	{
		// The terminator needs a byte too: a buffer of 260 takes a path of at most 259 characters.
		textconv::ReportConversionFailure(converter, "the new path of \"%s\" is longer than %d characters: %s\n",
		                                  CDisplayPath(oldPath).Get(), outSize - 1,
		                                  CDisplayPath(fullPath.c_str()).Get());
		return IMPORT_RESULT_FAILED;
	}
	CUtlBuffer png;
	if (!EncodePNG(image, png))
	{
		textconv::ReportConversionFailure(converter, "could not encode \"%s\" as PNG\n", CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	// The write goes through revision control and refuses any path of the old trees.
	if (!WriteFileAndEditAddToPerforceSimple(fullPath.c_str(), "EXPORT_CONTENT", png, oldPath))
	{
		textconv::ReportConversionFailure(converter, "could not write \"%s\"\n", CDisplayPath(fullPath.c_str()).Get());
		return IMPORT_RESULT_FAILED;
	}
	textconv::PutOutPath(fullPath.c_str(), outPath, outSize);
	return IMPORT_RESULT_IMPORTED;
}
} // namespace

ImportResult_t ImportLoadingScreen(const char* oldPath, char* outPath, int outSize)
{
	return ConvertUiImage("ImportLoadingScreen", kLoadingScreenImageFolder, oldPath, outPath, outSize);
}

// This folder is the parent of the other converters' folders, so a relative path beginning with
// "econ/" lands where ImportLumiraEconImage puts its images.
ImportResult_t ImportLumiraImage(const char* oldPath, char* outPath, int outSize)
{
	return ConvertUiImage("ImportLumiraImage", kLumiraImageFolder, oldPath, outPath, outSize);
}

ImportResult_t ImportLumiraOverheadMap(const char* oldPath, char* outPath, int outSize)
{
	return ConvertUiImage("ImportLumiraOverheadMap", kOverheadMapImageFolder, oldPath, outPath, outSize);
}

ImportResult_t ImportLumiraEconImage(const char* oldPath, char* outPath, int outSize)
{
	return ConvertUiImage("ImportLumiraEconImage", kEconImageFolder, oldPath, outPath, outSize);
}

ImportResult_t ImportLumiraLegacyUiIcon(const char* oldPath, char* outPath, int outSize)
{
	return ConvertUiImage("ImportLumiraLegacyUiIcon", kLegacyUiIconFolder, oldPath, outPath, outSize);
}
