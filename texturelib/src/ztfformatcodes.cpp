// The old texture file's own numbering of pixel formats.
#include <texturelib/ztftexture.h>

namespace
{
// One pair of file code and format; both lookup functions search the same table.
struct FormatCode_t
{
	int32 m_nCode;
	ImageFormat m_Format;
};

// Codes have gaps, so the table is searched rather than indexed. No code or format occurs twice,
// which makes the two lookups exact inverses; a new row must keep that.
constexpr FormatCode_t s_FormatCodes[] = {
	{0, IMAGE_FORMAT_RGBA8888},
	{1, IMAGE_FORMAT_ABGR8888},
	{2, IMAGE_FORMAT_RGB888},
	{3, IMAGE_FORMAT_BGR888},
	{4, IMAGE_FORMAT_RGB565},
	{5, IMAGE_FORMAT_I8},
	{6, IMAGE_FORMAT_IA88},
	{8, IMAGE_FORMAT_A8},
	{11, IMAGE_FORMAT_ARGB8888},
	{12, IMAGE_FORMAT_BGRA8888},
	{13, IMAGE_FORMAT_DXT1},
	{14, IMAGE_FORMAT_DXT3},
	{15, IMAGE_FORMAT_DXT5},
	{16, IMAGE_FORMAT_BGRX8888},
	{17, IMAGE_FORMAT_BGR565},
	{19, IMAGE_FORMAT_BGRA4444},
	{20, IMAGE_FORMAT_DXT1_ONEBITALPHA},
	{22, IMAGE_FORMAT_UV88},
	{23, IMAGE_FORMAT_UVWQ8888},
	{24, IMAGE_FORMAT_RGBA16161616F},
	{25, IMAGE_FORMAT_RGBA16161616},
	{27, IMAGE_FORMAT_R32F},
	{28, IMAGE_FORMAT_RGB323232F},
	{29, IMAGE_FORMAT_RGBA32323232F},
	{53, IMAGE_FORMAT_RG1616F},
	{54, IMAGE_FORMAT_RG3232F},
	{55, IMAGE_FORMAT_RGBX8888},
	{57, IMAGE_FORMAT_RGBA1010102},
	{58, IMAGE_FORMAT_BGRA1010102},
	{59, IMAGE_FORMAT_R16F},
	{78, IMAGE_FORMAT_DXT5_NM},
};
} // namespace

ImageFormat ZTFFileToImageFormat(int32 nCode)
{
	// These two negative values pass through unchanged in both directions.
	if (nCode == -1 || nCode == -2)
		return static_cast<ImageFormat>(nCode);
	for (const FormatCode_t& c : s_FormatCodes)
		if (c.m_nCode == nCode)
			return c.m_Format;
	// A code without a row, such as 7, ends up here.
	return IMAGE_FORMAT_NV_NULL;
}

int32 ImageFormatToZTFFile(ImageFormat fmt)
{
	if (fmt == -1 || fmt == -2)
		return fmt;
	for (const FormatCode_t& c : s_FormatCodes)
		if (c.m_Format == fmt)
			return c.m_nCode;
	// Callers must test for this value; BuildZTFFromDescription does so before it creates a
	// texture.
	return ZTF_FILE_CODE_NONE;
}
