/*
 * Writes a synthetic old mod whose size follows a requested file count, together with the settings
 * of the new mod it is to be imported into. MakeGeneratedMod loads the settings from the samples,
 * has ResetNewMod write them out, then sends each old file through CModWriter, which also records
 * it in the GeneratedMod_t. File contents depend only on running indices, so equal arguments give
 * an equal tree. ResetNewMod can be called again later to drop the new mod's output, because the
 * settings stay in memory and the old mod lies in a separate tree.
 */
#include "generatedmod.h"

#include "importscaleroot.h"

#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <texturelib/ztfdescription.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// Names are relative to game/quarn2mod, both in the samples and in the generated tree. Every one
// must be readable or generation stops.
const char* const kNewModSettings[] = {"gameinfo.gi", "quarn1import_txtmap.txt", "quarn1import_blacklist.txt",
                                       "quarn1import_ignorelist.txt", "quarn1import_settings.txt",
                                       "zmttozmat_whitelist.txt", "quarn2mod.fgd"};

const char kOldGameInfo[] = "\"GameInfo\"\n{\n\tgame\t\"Generated mod\"\n\tFileSystem\n\t{\n\t\tSearchPaths\n\t\t{\n"
                            "\t\t\tGame\t|gameinfo_path|.\n\t\t}\n\t}\n}\n";

// A 4-sample, 8-bit mono PCM sound at 11025 Hz: RIFF header, fmt chunk, data chunk.
const unsigned char kSound[] = {'R',  'I',  'F',  'F',  0x28, 0x00, 0x00, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',
                                't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x11, 0x2b, 0x00, 0x00,
                                0x11, 0x2b, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 'd',  'a',  't',  'a',  0x04, 0x00,
                                0x00, 0x00, 0x80, 0xff, 0x80, 0x00};

// A 16 x 16 uncompressed 24-bit image (TGA type 2) of two colours in cells of 4, stored bottom-up.
std::string SourceImage(int seed)
{
	// The header is 18 bytes, and what is not set below stays zero, including the high bytes of
	// width and height. With 16 * 16 * 3 bytes of pixels the image is 786 bytes.
	std::string bytes(18, '\0');
	bytes[2] = 2;
	bytes[12] = 16;
	bytes[14] = 16;
	bytes[16] = 24;
	for (int y = 0; y < 16; ++y)
	{
		for (int x = 0; x < 16; ++x)
		{
			// Cells alternate: x = 4, y = 0 gives 1 + 0, which is odd, so the second colour; x =
			// 4, y = 4 gives 2, so the first.
			const bool first = ((x / 4) + (y / 4)) % 2 == 0;
			// TGA stores blue, green, red. The seed's low byte becomes the first colour's blue and
			// its next byte the second colour's green, so seed 300 (0x12c) gives 0x2c and 0x01,
			// and images differ for seeds below 65536.
			bytes += char(first ? seed & 0xff : 0x20);
			bytes += char(first ? 0x40 : (seed >> 8) & 0xff);
			bytes += char(first ? 0x80 : 0xc0);
		}
	}
	return bytes;
}

// ok tells whether the file opened, so an empty file is distinguished from a missing one, though
// both return an empty string.
std::string ReadAll(const std::string& path, bool& ok)
{
	std::ifstream in(path, std::ios::binary);
	ok = bool(in);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names folders of a kind: the folder of the index-th file when each folder holds up to capacity files.
std::string Folder(const char* stem, int index, int capacity)
{
	// Integer division: with a capacity of 5000, index 4999 falls in folder 0 and index 5000 in
	// folder 1.
	return std::string(stem) + std::to_string(index / capacity);
}

// Keeps a reference to the mod, which must outlive the writer. A failed write does not stop the
// run, so the caller has to ask IsOk at the end.
class CModWriter
{
public:
	explicit CModWriter(GeneratedMod_t& mod) : m_Mod(mod) {}

	void Add(const std::string& path, const std::string& bytes, bool parsed, bool convertible)
	{
		// The write comes first in the condition so that it is still tried after an earlier
		// failure; only the first failure is printed.
		if (!CImportScaleRoot::WriteFile(path, bytes) && m_bOk)
		{
			std::fprintf(stderr, "importscale: cannot write %s\n", path.c_str());
			m_bOk = false;
		}
		// m_Files and m_bParsed grow together, so one index serves both. A file is recorded even
		// when its write failed.
		m_Mod.m_Files.push_back(path);
		m_Mod.m_bParsed.push_back(parsed);
		m_Mod.m_nConvertible += convertible ? 1 : 0;
	}
	bool IsOk() const { return m_bOk; }

private:
	GeneratedMod_t& m_Mod;
	bool m_bOk = true;
};
} // namespace

// The new mod and both imported folders lie under game and content of the root, which ResetNewMod
// deletes. The old mod lies under quarn1 and survives.
std::string NewModFolder(const GeneratedMod_t& mod) { return mod.m_Root + "/game/quarn2mod"; }
std::string ImportedGameFolder(const GeneratedMod_t& mod) { return mod.m_Root + "/game/quarn2mod_imported"; }
std::string ImportedContentFolder(const GeneratedMod_t& mod) { return mod.m_Root + "/content/quarn2mod_imported"; }
std::string OldGameFolder(const GeneratedMod_t& mod) { return mod.m_Root + "/quarn1/game/quarn1mod"; }

bool ResetNewMod(const GeneratedMod_t& mod)
{
	// These calls report through the error code instead of throwing, and the code is not examined.
	// A setting that cannot be written is what makes the function return false.
	std::error_code ignored;
	std::filesystem::remove_all(mod.m_Root + "/game", ignored);
	std::filesystem::remove_all(mod.m_Root + "/content", ignored);
	std::filesystem::create_directories(mod.m_Root + "/content/quarn2mod", ignored);
	for (const auto& [name, bytes] : mod.m_Settings)
	{
		if (!CImportScaleRoot::WriteFile(NewModFolder(mod) + "/" + name, bytes))
		{
			std::fprintf(stderr, "importscale: cannot write %s/%s\n", NewModFolder(mod).c_str(), name.c_str());
			return false;
		}
	}
	return true;
}

bool MakeGeneratedMod(const std::string& root, const std::string& samplesDir, int files, GeneratedMod_t& mod)
{
	// Starting from an empty value keeps the lists and the convertible count of an earlier call
	// from adding up.
	mod = GeneratedMod_t();
	mod.m_Root = root;
	for (const char* name : kNewModSettings)
	{
		bool read = false;
		const std::string bytes = ReadAll(samplesDir + "/game/quarn2mod/" + name, read);
		if (!read)
		{
			std::fprintf(stderr, "importscale: cannot read the sample setting %s/game/quarn2mod/%s\n",
			             samplesDir.c_str(), name);
			return false;
		}
		mod.m_Settings.emplace_back(name, bytes);
	}
	// Must follow the loop above, since it writes out the settings just gathered in the mod.
	if (!ResetNewMod(mod))
		return false;
	const std::string game = OldGameFolder(mod);
	const std::string content = mod.m_Root + "/quarn1/content/quarn1mod";
	CUtlBuffer texture;
	CUtlString error;
	if (!BuildZTFFromDescription("size 16 16\nformat DXT1\npattern checker\ncell 4\ncolor 255 255 0 255\n", texture,
	                             error))
	{
		std::fprintf(stderr, "importscale: the old texture cannot be made: %s\n", error.Get());
		return false;
	}
	// TellPut gives the number of bytes written to the buffer. Passing lengths here and for the
	// sound keeps the zero bytes; read as a C string, the sound would end after five bytes.
	const std::string textureBytes(static_cast<const char*>(texture.Base()), size_t(texture.TellPut()));
	const std::string sound(reinterpret_cast<const char*>(kSound), sizeof(kSound));

	CModWriter writer(mod);
	writer.Add(game + "/gameinfo.txt", kOldGameInfo, true, false);
	// A unit writes 20 + 10 + 12 + 4 + 3 + 1 = 50 files, 35 of them convertible, so changing a
	// loop below means changing this divisor. With gameinfo.txt, 1000 requested files give 1001,
	// and any request below 100 gives one unit, 51 files.
	const int units = std::max(1, files / 50);
	for (int u = 0; u < units; ++u)
	{
		for (int k = 0; k < 10; ++k)
		{
			// Numbering runs on across units, so unit 3 writes walls 30 to 39 and no path repeats.
			const int i = u * 10 + k;
			const std::string folder = "world/" + Folder("set", i, 5000);
			const std::string name = folder + "/wall" + std::to_string(i);
			writer.Add(game + "/materials/" + name + ".zmt",
			           "\"LightmappedGeneric\"\n{\n\t\"$basetexture\"\t\"" + name + "\"\n\t\"$surfaceprop\"\t\"brick\"\n}\n",
			           true, true);
			// The source image has the same relative name as the material and its base texture,
			// but sits in the content tree.
			writer.Add(content + "/materialsrc/" + name + ".tga", SourceImage(i), false, false);
		}
		for (int k = 0; k < 5; ++k)
		{
			const int i = u * 5 + k;
			const std::string name = "models/" + Folder("props", i, 2500) + "/prop" + std::to_string(i);
			writer.Add(game + "/materials/" + name + ".zmt",
			           "\"VertexLitGeneric\"\n{\n\t\"$basetexture\"\t\"" + name + "\"\n}\n", true, true);
			// Model materials get a finished texture beside them instead of a source image; all
			// share the same bytes.
			writer.Add(game + "/materials/" + name + ".ztf", textureBytes, false, false);
		}
		for (int k = 0; k < 12; ++k)
		{
			const int i = u * 12 + k;
			writer.Add(game + "/sound/ambient/" + Folder("set", i, 10000) + "/wind" + std::to_string(i) + ".wav", sound,
			           false, true);
		}
		for (int k = 0; k < 4; ++k)
		{
			const int i = u * 4 + k;
			const std::string id = std::to_string(i);
			// The first of four is a weapon script and the rest are talker scripts, sharing one
			// numbering: unit 2 writes weapon_tool8, then npc9 to npc11.
			if (k == 0)
				writer.Add(game + "/scripts/weapon_tool" + id + ".txt",
				           "WeaponData\n{\n\t\"printname\"\t\"Tool " + id + "\"\n\t\"viewmodel\"\t\"models/weapons/v_tool" +
				               id + ".mdl\"\n\t\"playermodel\"\t\"models/weapons/W_Tool" + id +
				               ".MDL\"\n\tTextureData\n\t{\n\t\t\"weapon\"\n\t\t{\n\t\t\t\"file\"\t\"hud/tool" + id +
				               ".zmt\"\n\t\t}\n\t}\n}\n",
				           true, true);
			else
				writer.Add(game + "/scripts/talker/" + Folder("npcs", i, 1000) + "/npc" + id + ".txt",
				           "response Greeting" + id + "\n{\n\tspeak \"npc/hello" + id + ".wav\"\n\tmodel \"models/characters/Npc" +
				               id + ".mdl\"\n}\nrule SeesPlayer" + id + "\n{\n\tcriteria IsNpc SeesPlayer\n\tresponse Greeting" +
				               id + "\n}\n",
				           true, true);
		}
		for (int k = 0; k < 3; ++k)
		{
			const int i = u * 3 + k;
			const std::string id = std::to_string(i);
			// The relative path serves twice, as the file's location and as the top key inside it.
			const std::string relative = "resource/ui/" + Folder("panels", i, 500) + "/panel" + id + ".res";
			writer.Add(game + "/" + relative,
			           "\"" + relative + "\"\n{\n\t\"Icon\"\n\t{\n\t\t\"ControlName\"\t\"ImagePanel\"\n\t\t\"image\"\t\"hud/icons/icon" +
			               id + ".zmt\"\n\t\t\"wide\"\t\"64\"\n\t}\n\t\"Model\"\n\t{\n\t\t\"ControlName\"\t\"ModelPanel\"\n"
			               "\t\t\"modelname\"\t\"models/characters/player" + id + ".mdl\"\n\t}\n}\n",
			           true, true);
		}
		// Localization: close captions (copied) and text whose key-binding placeholders are rewritten, by turns.
		const std::string id = std::to_string(u);
		// Either branch adds exactly one file, which keeps the unit at 50. A single-unit mod has
		// captions only.
		if (u % 2 == 0)
			writer.Add(game + "/resource/closecaption_set" + id + ".txt",
			           "\"lang\"\n{\n\t\"Language\"\t\"english\"\n\t\"Tokens\"\n\t{\n\t\t\"Npc.Hello" + id +
			               "\"\t\"[Hello " + id + "]\"\n\t\t\"Npc.Bye" + id + "\"\t\"[Bye]\"\n\t}\n}\n",
			           true, true);
		else
			writer.Add(game + "/resource/brix_set" + id + ".txt",
			           "\"lang\"\n{\n\t\"Language\"\t\"english\"\n\t\"Tokens\"\n\t{\n\t\t\"Hint_Jump" + id +
			               "\"\t\"Press %+jump% to leap.\"\n\t\t\"Hint_Menu" + id +
			               "\"\t\"Open the menu with %toggle_menu%.\"\n\t}\n}\n",
			           true, true);
	}
	return writer.IsOk();
}
