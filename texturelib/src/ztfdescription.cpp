// Old texture files from a text description (see ztfdescription.h).
#include <texturelib/ztfdescription.h>
#include <texturelib/ztftexture.h>

#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The order must match kNames in ParseLine, which casts the index of the matching name to this
// type.
enum Pattern_t
{
	PATTERN_SOLID,
	PATTERN_CHECKER,
	PATTERN_GRADIENT,
	PATTERN_NOISE,
};

// The settings gathered from all lines. A repeated key replaces the earlier value, except that
// flags and cube add bits to m_nFlags.
struct Description_t
{
	// A width of 0 means that no size was given; ParseLine accepts only sizes from 1 upwards.
	int m_nWidth = 0, m_nHeight = 0, m_nDepth = 1;
	ImageFormat m_Format = IMAGE_FORMAT_RGBA8888;
	int m_nFrames = 1;
	// -1 means not given: BuildZTFFromDescription then asks for one level if NOMIP is set, and
	// otherwise hands -1 on to Init.
	int m_nMips = -1;
	uint32 m_nFlags = 0;
	Pattern_t m_Pattern = PATTERN_CHECKER;
	int m_Color[4] = {255, 255, 255, 255};
	int m_Color2[4] = {0, 0, 0, 255};
	int m_nCell = 8;
	uint32 m_nSeed = 1;
	// A width of 0 means no low-resolution image is built.
	int m_nLowResWidth = 0, m_nLowResHeight = 0;
	ImageFormat m_LowResFormat = IMAGE_FORMAT_DXT1;
	float m_flBumpScale = 1.0f;
	std::vector<uint8> m_Sheet;
	bool m_bLodClamp = false;
	uint8 m_LodClamp[4] = {};
};

bool ParseFormat(const std::string& name, ImageFormat& fmt)
{
	// The name must match exactly, including case; fmt is left alone when nothing matches.
	for (int f = 0; f < NUM_IMAGE_FORMATS; ++f)
		if (name == ImageLoader::GetImageFormatName(ImageFormat(f)))
		{
			fmt = ImageFormat(f);
			return true;
		}
	return false;
}

// Accepts a word only if all of it is a number within lo to hi; out is written only on success.
bool ParseInt(const std::string& word, long long lo, long long hi, int& out)
{
	char* end = nullptr;
	// Base 0 takes decimal, 0x for hex and a leading 0 for octal, so 010 is 8 and 08 is refused. A
	// number too large for long long saturates and then fails the range test.
	const long long n = std::strtoll(word.c_str(), &end, 0);
	if (word.empty() || *end != '\0' || n < lo || n > hi)
		return false;
	out = int(n);
	return true;
}

// One line: false with the problem in error.
bool ParseLine(const std::string& line, Description_t& d, std::string& error)
{
	std::istringstream in(line);
	std::string key;
	// A blank line, or one that held only a comment, is accepted and changes nothing.
	if (!(in >> key))
		return true;
	std::vector<std::string> args;
	for (std::string w; in >> w;)
		args.push_back(w);
	// Parses all arguments into pOut, which needs room for nMax values. Values before a bad one
	// are already stored when it fails, which does not matter because the caller gives up on the
	// whole description.
	auto ints = [&](size_t nMin, size_t nMax, long long lo, long long hi, int* pOut) {
		if (args.size() < nMin || args.size() > nMax)
		{
			error = "'" + key + "' takes " + std::to_string(nMin) + (nMin == nMax ? "" : " to " + std::to_string(nMax)) +
				" values";
			return false;
		}
		for (size_t i = 0; i < args.size(); ++i)
			if (!ParseInt(args[i], lo, hi, pOut[i]))
			{
				error = "'" + key + "': '" + args[i] + "' is not a number from " + std::to_string(lo) + " to " +
					std::to_string(hi);
				return false;
			}
		return true;
	};
	if (key == "size")
	{
		// The third value is optional, so a line with two numbers keeps a depth of 1.
		int v[3] = {0, 0, 1};
		if (!ints(2, 3, 1, 65535, v))
			return false;
		d.m_nWidth = v[0], d.m_nHeight = v[1], d.m_nDepth = v[2];
		return true;
	}
	if (key == "format")
	{
		if (args.size() != 1 || !ParseFormat(args[0], d.m_Format))
		{
			error = args.size() == 1 ? "unknown format '" + args[0] + "'" : "'format' takes a format name";
			return false;
		}
		return true;
	}
	if (key == "lowres")
	{
		int v[2];
		// The count is tested first, so args[0] and args[1] exist when they are parsed.
		if (args.size() < 2 || args.size() > 3 || !ParseInt(args[0], 1, 255, v[0]) || !ParseInt(args[1], 1, 255, v[1]))
		{
			error = "'lowres' takes a width and a height from 1 to 255 and an optional format name";
			return false;
		}
		if (args.size() == 3 && !ParseFormat(args[2], d.m_LowResFormat))
		{
			error = "unknown format '" + args[2] + "'";
			return false;
		}
		d.m_nLowResWidth = v[0], d.m_nLowResHeight = v[1];
		return true;
	}
	if (key == "frames")
		return ints(1, 1, 1, 65535, &d.m_nFrames);
	if (key == "mips")
		return ints(1, 1, 1, 255, &d.m_nMips);
	if (key == "cell")
		return ints(1, 1, 1, 65535, &d.m_nCell);
	if (key == "seed")
	{
		int v;
		if (!ints(1, 1, 0, 0x7FFFFFFF, &v))
			return false;
		d.m_nSeed = uint32(v);
		return true;
	}
	if (key == "color" || key == "color2")
		return ints(4, 4, 0, 255, key == "color" ? d.m_Color : d.m_Color2);
	if (key == "cube")
	{
		d.m_nFlags |= TEXTUREFLAGS_ENVMAP;
		// The comma expression stores the message and then yields false, so an argument after cube
		// is an error.
		return args.empty() || (error = "'cube' takes no value", false);
	}
	if (key == "flags")
	{
		for (const std::string& w : args)
		{
			bool bFound = false;
			int count = 0;
			const ZTFFlagName_t* names = GetZTFFlagNames(count);
			for (int i = 0; i < count; ++i)
				if (w == names[i].m_pName)
				{
					d.m_nFlags |= names[i].m_nFlag;
					bFound = true;
				}
			int n;
			// A word that is no known name may be a number of up to 32 bits. n serves only for the
			// range check: 0x80000000 does not fit a positive int, so the value is read again as
			// unsigned.
			if (!bFound && ParseInt(w, 0, 0xFFFFFFFFll, n))
			{
				d.m_nFlags |= uint32(std::strtoull(w.c_str(), nullptr, 0));
				bFound = true;
			}
			if (!bFound)
			{
				error = "unknown flag '" + w + "'";
				return false;
			}
		}
		return true;
	}
	if (key == "pattern")
	{
		static const char* const kNames[] = {"solid", "checker", "gradient", "noise"};
		for (int i = 0; i < 4; ++i)
			if (args.size() == 1 && args[0] == kNames[i])
			{
				d.m_Pattern = Pattern_t(i);
				return true;
			}
		error = "'pattern' takes solid, checker, gradient or noise";
		return false;
	}
	if (key == "bumpscale")
	{
		char* end = nullptr;
		// The comma expression stores the number first and then tests that the whole word was
		// used. The count test before it guarantees that args[0] exists.
		if (args.size() != 1 || (d.m_flBumpScale = std::strtof(args[0].c_str(), &end), *end != '\0'))
		{
			error = "'bumpscale' takes a number";
			return false;
		}
		return true;
	}
	if (key == "sheet")
	{
		d.m_Sheet.clear();
		for (const std::string& w : args)
		{
			int n;
			// The prefix makes the digits hex, so 1f is 31 and 10 is 16. The length limit refuses
			// longer spellings such as 001.
			if (!ParseInt("0x" + w, 0, 255, n) || w.size() > 2)
			{
				error = "'sheet': '" + w + "' is not a hex byte";
				return false;
			}
			d.m_Sheet.push_back(uint8(n));
		}
		if (d.m_Sheet.empty() || d.m_Sheet.size() == 4)
		{
			error = "'sheet' needs a number of bytes other than 0 and 4";
			return false;
		}
		return true;
	}
	if (key == "lodclamp")
	{
		int v[2];
		if (!ints(2, 2, 0, 255, v))
			return false;
		d.m_bLodClamp = true;
		// GenerateMipmaps reads bytes 0 and 2 of this resource; the other two stay zero.
		d.m_LodClamp[0] = uint8(v[0]);
		d.m_LodClamp[2] = uint8(v[1]);
		return true;
	}
	error = "unknown setting '" + key + "'";
	return false;
}

// Mixes the bits with wrapping 32-bit arithmetic. Each step can be reversed, so different inputs
// give different outputs; 0 stays 0.
uint32 Hash(uint32 x)
{
	x ^= x >> 16;
	x *= 0x7FEB352Du;
	x ^= x >> 15;
	x *= 0x846CA68Bu;
	x ^= x >> 16;
	return x;
}

// Level 0 of one frame and face in RGBA8888; colours rotate by frame and face so that every image differs.
void Generate(const Description_t& d, int nImage, uint8* p)
{
	// Images 0, 3, 6 and so on keep the channel order; the others shift red, green and blue by one
	// or two places.
	const int k = nImage % 3;
	for (int z = 0; z < d.m_nDepth; ++z)
		for (int y = 0; y < d.m_nHeight; ++y)
			for (int x = 0; x < d.m_nWidth; ++x, p += 4)
			{
				int c[4];
				switch (d.m_Pattern)
				{
				case PATTERN_SOLID:
					for (int i = 0; i < 4; ++i)
						c[i] = d.m_Color[i];
					break;
				case PATTERN_CHECKER:
				{
					// Cells alternate along all three axes. With a cell of 8, x = 7 is still in
					// cell 0 and x = 8 is in cell 1, which takes the second colour when y and z
					// are 0.
					const bool bFirst = ((x / d.m_nCell) + (y / d.m_nCell) + (z / d.m_nCell)) % 2 == 0;
					for (int i = 0; i < 4; ++i)
						c[i] = bFirst ? d.m_Color[i] : d.m_Color2[i];
					break;
				}
				case PATTERN_GRADIENT:
				{
					// A width of 1 would make the divisor zero, so it uses 1 and gives the first
					// colour. At width 5, going from 255 to 0, x = 1 gives 255 * 3 / 4 = 191.
					const int span = d.m_nWidth > 1 ? d.m_nWidth - 1 : 1;
					for (int i = 0; i < 4; ++i)
						c[i] = (d.m_Color[i] * (span - x) + d.m_Color2[i] * x) / span;
					break;
				}
				case PATTERN_NOISE:
				{
					// x and y are below 65536, so packing them into one word gives each texel of a
					// slice its own input. The result depends only on seed, position and image
					// number, so the same text gives the same noise.
					const uint32 h = Hash(d.m_nSeed * 0x9E3779B9u ^ Hash(uint32(x) + 0x10000u * uint32(y)) ^
						Hash(uint32(z) * 977u + uint32(nImage) * 7919u));
					for (int i = 0; i < 3; ++i)
						c[i] = int((h >> (8 * i)) & 0xFF);
					c[3] = d.m_Color[3];
					break;
				}
				}
				// The XOR value is 0 for image 0 and 37 for image 1, where 255 becomes 218. It
				// separates images that the channel shift alone would leave equal, such as grey
				// ones; alpha is not altered.
				for (int i = 0; i < 3; ++i)
					p[i] = uint8(c[(i + k) % 3] ^ (nImage * 0x25 & 0xFF));
				p[3] = uint8(c[3]);
			}
}
} // namespace

// The table is static, so the returned pointer stays valid for the whole run and the caller must
// not free it.
const ZTFFlagName_t* GetZTFFlagNames(int& count)
{
	static constexpr ZTFFlagName_t kNames[] = {
	    {"POINTSAMPLE", TEXTUREFLAGS_POINTSAMPLE},
	    {"TRILINEAR", TEXTUREFLAGS_TRILINEAR},
	    {"CLAMPS", TEXTUREFLAGS_CLAMPS},
	    {"CLAMPT", TEXTUREFLAGS_CLAMPT},
	    {"CLAMPU", TEXTUREFLAGS_CLAMPU},
	    {"ANISOTROPIC", TEXTUREFLAGS_ANISOTROPIC},
	    {"HINT_DXT5", TEXTUREFLAGS_HINT_DXT5},
	    {"SRGB", TEXTUREFLAGS_SRGB},
	    {"NORMAL", TEXTUREFLAGS_NORMAL},
	    {"NOMIP", TEXTUREFLAGS_NOMIP},
	    {"NOLOD", TEXTUREFLAGS_NOLOD},
	    {"ALL_MIPS", TEXTUREFLAGS_ALL_MIPS},
	    {"PROCEDURAL", TEXTUREFLAGS_PROCEDURAL},
	    {"ONEBITALPHA", TEXTUREFLAGS_ONEBITALPHA},
	    {"EIGHTBITALPHA", TEXTUREFLAGS_EIGHTBITALPHA},
	    {"ENVMAP", TEXTUREFLAGS_ENVMAP},
	    {"RENDERTARGET", TEXTUREFLAGS_RENDERTARGET},
	    {"DEPTHRENDERTARGET", TEXTUREFLAGS_DEPTHRENDERTARGET},
	    {"NODEBUGOVERRIDE", TEXTUREFLAGS_NODEBUGOVERRIDE},
	    {"SINGLECOPY", TEXTUREFLAGS_SINGLECOPY},
	};
	count = int(sizeof(kNames) / sizeof(kNames[0]));
	return kNames;
}

// Parses the text, paints level 0, derives the rest and writes the file. It stops at the first
// problem, and each false return sets error; out is not touched before the final Serialize.
bool BuildZTFFromDescription(const char* text, CUtlBuffer& out, CUtlString& error)
{
	Description_t d;
	std::istringstream lines(text ? text : "");
	int nLine = 0;
	for (std::string line; std::getline(lines, line);)
	{
		++nLine;
		// Everything from the first # onwards is dropped, wherever it stands in the line.
		if (const size_t hash = line.find('#'); hash != std::string::npos)
			line.erase(hash);
		std::string problem;
		if (!ParseLine(line, d, problem))
		{
			error.Format("line %d: %s", nLine, problem.c_str());
			return false;
		}
	}
	// Checked before any pixels are made, since a format without a file code could not be stored.
	if (ImageFormatToZTFFile(d.m_Format) == ZTF_FILE_CODE_NONE)
	{
		error.Format("%s has no code in old texture files", ImageLoader::GetImageFormatName(d.m_Format));
		return false;
	}
	if (d.m_nWidth == 0)
	{
		error = "no 'size' given";
		return false;
	}

	CZTFTexture texture;
	const int nMips = d.m_nMips > 0 ? d.m_nMips : ((d.m_nFlags & TEXTUREFLAGS_NOMIP) ? 1 : -1);
	// The texture is built in RGBA8888 whatever the target, because Generate writes 4 bytes a
	// texel and the analysis and low-resolution steps work only on that format.
	if (!texture.Init(d.m_nWidth, d.m_nHeight, d.m_nDepth, IMAGE_FORMAT_RGBA8888, d.m_nFlags, d.m_nFrames, nMips))
	{
		error.Format("a %dx%dx%d texture with flags 0x%x cannot be made", d.m_nWidth, d.m_nHeight, d.m_nDepth,
			d.m_nFlags);
		return false;
	}
	for (int frame = 0; frame < texture.FrameCount(); ++frame)
		for (int face = 0; face < texture.FaceCount(); ++face)
			Generate(d, frame * texture.FaceCount() + face, texture.ImageData(frame, face, 0));
	texture.SetBumpScale(d.m_flBumpScale);
	// Set before GenerateMipmaps, which reads this resource to work out where fades begin.
	if (d.m_bLodClamp)
		texture.SetResourceData(ZTF_RESOURCE_LOD_CLAMP, d.m_LodClamp, 4);
	if (!d.m_Sheet.empty())
		texture.SetResourceData(ZTF_RESOURCE_SHEET, d.m_Sheet.data(), int(d.m_Sheet.size()));
	texture.GenerateMipmaps();
	texture.ComputeReflectivity();
	// Comes after the mipmaps because it scans the alpha of all levels.
	texture.ComputeAlphaFlags();
	if (d.m_nLowResWidth > 0)
	{
		texture.InitLowResImage(d.m_nLowResWidth, d.m_nLowResHeight, d.m_LowResFormat);
		// Must run before the final conversion: on a format other than RGBA8888, BuildLowResImage
		// returns true without building anything.
		if (!texture.BuildLowResImage())
		{
			error.Format("the %dx%d %s low-resolution image cannot be made", d.m_nLowResWidth, d.m_nLowResHeight,
				ImageLoader::GetImageFormatName(d.m_LowResFormat));
			return false;
		}
	}
	texture.ConvertImageFormat(d.m_Format, false);
	// ConvertImageFormat returns nothing and keeps the old format when it fails, so comparing
	// formats is the way to detect that.
	if (texture.Format() != d.m_Format)
	{
		error.Format("RGBA8888 cannot be converted to %s", ImageLoader::GetImageFormatName(d.m_Format));
		return false;
	}
	if (!texture.Serialize(out))
	{
		error = "the texture cannot be written";
		return false;
	}
	return true;
}
