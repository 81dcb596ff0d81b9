// Writes the seeds of the workshop import fuzzer into the folder given: stored archives of the item types the import
// knows, each behind the switch byte (0: no clean-up, 1: -cleanup).
#include <zip/zip_utils.h>

#include <plinth0/utlbuffer.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Entries_t = std::vector<std::pair<std::string, std::string>>;

// Keys and values go between the quotes unescaped, so neither may hold a quote. The vector keeps
// the order given and would keep a repeated key: {{"class", "hero"}} gives one tab-indented line,
// "class" "hero", between the braces.
std::string Manifest(const Entries_t& keys)
{
	std::string text = "\"manifest\"\n{\n";
	for (const auto& [key, value] : keys)
		text += "\t\"" + key + "\" \"" + value + "\"\n";
	return text + "}\n";
}

// Packs the entries in the order given, so a folder entry such as "models/" can come before the
// files below it. Returns false when the archive cannot be built or the file cannot be opened or
// written.
bool WriteSeed(const std::string& path, char switches, const Entries_t& entries)
{
	IZip* zip = CreateZipArchive(nullptr, false);
	for (const auto& [name, bytes] : entries)
		zip->AddEntryFromBuffer(name.c_str(), bytes.data(), int32(bytes.size()), false);
	CUtlBuffer out;
	const bool written = zip->WriteToBuffer(out);
	ReleaseZipArchive(zip);
	std::ofstream file(path, std::ios::binary | std::ios::trunc);
	// The fuzzer reads its switches from byte 0 and takes the archive from byte 1 on, so exactly
	// one byte goes first.
	file.put(switches);
	file.write(static_cast<const char*>(out.Base()), std::streamsize(out.TellPut()));
	return written && bool(file);
}
} // namespace

// The folder must already exist, since opening a file for writing does not create it.
int main(int argc, char** argv)
{
	if (argc < 2)
		return 1;
	const std::string folder = argv[1];
	const std::string model = "model bytes \x01\x02";
	const std::string material = "\"Shader\"\n{\n\t\"$basetexture\" \"models/items/hero/axe/axe\"\n}\n";
	const std::string portraits = "\"Portraits\"\n{\n\t\"npc_axe\"\n\t{\n\t\t\"PortraitLighting\"\n\t\t{\n\t\t}\n"
	                              "\t\t\"PortraitBackgroundTexture\" \"vgui/bg\"\n\t}\n}\n";
	// In "wrongclass" the manifest says mage where the model path says hero. "older" reuses two
	// names from the fuzzer's fixture: older.txt with the same bytes, keep.png with different
	// ones.
	const struct
	{
		const char* m_pName;
		Entries_t m_Entries;
	} seeds[] = {
	    {"nomanifest",
	     {{"models/items/hero/axe/axe.mdl", model},
	      {"materials/models/items/hero/axe/axe.zmt", material},
	      {"resource/images/x.png", "png"}}},
	    {"wearable",
	     {{"manifest.txt", Manifest({{"import_type", "Wearable"}, {"class", "hero"}, {"name", "axe"}})},
	      {"models/items/hero/axe/axe.mdl", model},
	      {"models/items/hero/axe/lod/axe_lod1.mdl", model},
	      {"resource/flash/econ/x.png", "icon"}}},
	    {"cursorpack",
	     {{"manifest.txt", Manifest({{"import_type", "Cursor Pack"}})},
	      {"resource/cursor/arrow.ani", "animated"},
	      {"resource/cursor/arrow.cur", "still"}}},
	    {"courier",
	     {{"manifest.txt", Manifest({{"import_type", "Courier"}})},
	      {"particles/fire.pcf", "pcf"},
	      {"models/courier/bird.mdl", model},
	      {"scripts/npc/portraits.txt", portraits}}},
	    {"loadingscreen", {{"manifest.txt", Manifest({{"import_type", "LoadingScreen"}})}, {"a/b.png", "x"}}},
	    {"folders",
	     {{"models/", ""},
	      {"models/items/", ""},
	      {"models/items/hero/axe/", ""},
	      {"models/items/hero/axe/axe.mdl", model},
	      {"readme.txt", "root file"}}},
	    {"wrongclass",
	     {{"manifest.txt", Manifest({{"import_type", "Wearable"}, {"class", "mage"}, {"name", "axe"}})},
	      {"models/items/hero/axe/axe.mdl", model}}},
	    {"older",
	     {{"models/items/hero/axe/older.txt", "older"},
	      {"models/items/hero/axe/axe.mdl", model},
	      {"resource/keep.png", "other bytes"}}},
	};
	bool ok = true;
	for (const auto& seed : seeds)
	{
		// The eight entry lists give sixteen files, each pair differing only in the first byte. &=
		// does not short-circuit, so a failed seed still lets the later ones be written.
		ok &= WriteSeed(folder + "/" + seed.m_pName, 0, seed.m_Entries);
		ok &= WriteSeed(folder + "/" + seed.m_pName + "_cleanup", 1, seed.m_Entries);
	}
	return ok ? 0 : 1;
}
