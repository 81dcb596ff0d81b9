// Small image files built in memory for the texture tests: TGA through our writer, PSD byte by byte (header, an
// optional IPTC caption among the image resources, raw RGB planes).
#pragma once

#include <bitmap/tga.h>
#include <plinth0/utlbuffer.h>

#include <cstdint>
#include <string>

namespace texturetest
{
// A width x height 32-bit TGA whose pixels count up, so a decoded image can be checked byte for byte.
inline std::string MakeTga(int width, int height)
{
	std::string pixels(std::size_t(width) * std::size_t(height) * 4, '\0');
	for (std::size_t i = 0; i < pixels.size(); ++i)
		pixels[i] = char(i * 7 + 1);
	CUtlBuffer out;
	if (!TGAWriter::WriteToBuffer(reinterpret_cast<const uint8*>(pixels.data()), out, width, height,
	                              IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_RGBA8888))
		return std::string();
	return std::string(static_cast<const char*>(out.Base()), std::size_t(out.TellMaxPut()));
}

inline void PutBE16(std::string& out, unsigned value)
{
	out += char((value >> 8) & 0xff);
	out += char(value & 0xff);
}

inline void PutBE32(std::string& out, uint32_t value)
{
	PutBE16(out, value >> 16);
	PutBE16(out, value & 0xffff);
}

// An 8-bit RGB PSD of width x height filled with one grey; caption (when not empty) as IPTC record 2, dataset 120
// of image resource 1028, after an unrelated resource block.
inline std::string MakePsd(int width, int height, const std::string& caption, uint8_t grey = 0x80)
{
	std::string psd = "8BPS";
	PutBE16(psd, 1);
	psd.append(6, '\0');
	PutBE16(psd, 3);
	PutBE32(psd, uint32_t(height));
	PutBE32(psd, uint32_t(width));
	PutBE16(psd, 8);
	PutBE16(psd, 3); // RGB
	PutBE32(psd, 0); // colour-mode data

	std::string resources;
	// An unrelated block first (id 1005, with a one-character name), so the walk has to step over it.
	resources += "8BIM";
	PutBE16(resources, 1005);
	resources += char(1);
	resources += 'n';
	PutBE32(resources, 2);
	resources += std::string("\x01\x02", 2);
	if (!caption.empty())
	{
		std::string iptc;
		iptc += char(0x1c);
		iptc += char(2);
		iptc += char(5); // another dataset of record 2 first
		PutBE16(iptc, 1);
		iptc += 'x';
		iptc += char(0x1c);
		iptc += char(2);
		iptc += char(120);
		PutBE16(iptc, unsigned(caption.size()));
		iptc += caption;
		resources += "8BIM";
		PutBE16(resources, 1028);
		resources += std::string("\0\0", 2);
		PutBE32(resources, uint32_t(iptc.size()));
		resources += iptc;
		if (iptc.size() % 2)
			resources += '\0';
	}
	PutBE32(psd, uint32_t(resources.size()));
	psd += resources;
	PutBE32(psd, 0); // layers and masks
	PutBE16(psd, 0); // raw image data
	psd.append(std::size_t(width) * std::size_t(height) * 3, char(grey));
	return psd;
}
} // namespace texturetest
