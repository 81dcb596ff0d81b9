// Makes the small binary files of the sample mod from text descriptions, so the repository holds text only:
//   samplebinary <description.sht.txt> <out.sht>   a compiled sprite sheet
//   samplebinary <description.mdl.txt> <out.mdl>   an old compiled model, with its optimized-mesh file beside it
//                                                  (the same path with ".dx90.vtx" in place of ".mdl")
// Both are little-endian. Only the fields the importer reads are filled; everything else is zero.
//
// Sheet description, a line each ('#' starts a comment):
//   sequence <number> [clamp] [rgb] [alpha]      a sequence (loops unless "clamp")
//   frame <duration> <left> <top> <right> <bottom> [up to three more rectangles]
// Model description:
//   version <n>, checksum <n>, bodyparts <n>, lods <n>   header fields (lods: replacement lists in the mesh file)
//   record <flags>                                         a 100-byte record that the header upgrade looks at
//   folder <text>, texture <name>                          texture folders and textures, in order
//   replace <lod> <texture index> <name>                   a material replacement of one level of detail
#include <cstdint>
#include <exception>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
class CBytes
{
public:
	void Int(int32_t value) { Raw(&value, 4); }
	void Short(int16_t value) { Raw(&value, 2); }
	void Float(float value) { Raw(&value, 4); }
	void Raw(const void* data, std::size_t size)
	{
		const auto* bytes = static_cast<const char*>(data);
		m_Data.insert(m_Data.end(), bytes, bytes + size);
	}
	void PutInt(std::size_t at, int32_t value)
	{
		for (int i = 0; i < 4; ++i)
			m_Data[at + std::size_t(i)] = char(uint32_t(value) >> (8 * i));
	}
	void Pad(std::size_t size) { m_Data.resize(size, '\0'); }
	std::size_t Size() const { return m_Data.size(); }
	const std::vector<char>& Data() const { return m_Data; }

private:
	std::vector<char> m_Data;
};

static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4, "the files are written as 32-bit words");

bool Fail(const std::string& description, const std::string& problem)
{
	std::fprintf(stderr, "samplebinary: %s: %s\n", description.c_str(), problem.c_str());
	return false;
}

bool WriteFile(const std::string& path, const CBytes& bytes)
{
	std::ofstream file(path, std::ios::binary | std::ios::trunc);
	file.write(bytes.Data().data(), std::streamsize(bytes.Size()));
	file.close();
	if (!file)
	{
		std::fprintf(stderr, "samplebinary: cannot write '%s'\n", path.c_str());
		std::remove(path.c_str());
		return false;
	}
	return true;
}

// Lines of the description without comments and blank lines, split into words.
std::vector<std::vector<std::string>> ReadLines(const std::string& text)
{
	std::vector<std::vector<std::string>> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
	{
		line = line.substr(0, line.find('#'));
		std::istringstream words(line);
		std::vector<std::string> split;
		for (std::string word; words >> word;)
			split.push_back(word);
		if (!split.empty())
			lines.push_back(split);
	}
	return lines;
}

struct Sequence_t
{
	int32_t m_nNumber = 0;
	int32_t m_nFlags = 0;
	std::vector<std::vector<float>> m_Frames; // duration, then 16 rectangle values
};

bool MakeSheet(const std::string& description, const std::string& text, const std::string& out)
{
	std::vector<Sequence_t> sequences;
	for (const auto& words : ReadLines(text))
	{
		if (words[0] == "sequence" && words.size() >= 2)
		{
			Sequence_t sequence;
			sequence.m_nNumber = std::stoi(words[1]);
			for (std::size_t i = 2; i < words.size(); ++i)
			{
				const int flag = words[i] == "clamp" ? 1 : words[i] == "rgb" ? 2 : words[i] == "alpha" ? 4 : 0;
				if (!flag)
					return Fail(description, "unknown sequence flag '" + words[i] + "'");
				sequence.m_nFlags |= flag;
			}
			sequences.push_back(sequence);
		}
		else if (words[0] == "frame")
		{
			if (sequences.empty() || words.size() < 6 || words.size() > 18 || (words.size() - 2) % 4 != 0)
				return Fail(description, "a frame line follows a sequence line and gives a duration and one to four "
				                         "rectangles of four numbers");
			std::vector<float> frame(17, 0.0f);
			for (std::size_t i = 1; i < words.size(); ++i)
				frame[i - 1] = std::stof(words[i]);
			sequences.back().m_Frames.push_back(frame);
		}
		else
			return Fail(description, "unknown line '" + words[0] + "'");
	}
	CBytes bytes;
	bytes.Int(1);
	bytes.Int(int32_t(sequences.size()));
	for (const Sequence_t& sequence : sequences)
	{
		bytes.Int(sequence.m_nNumber);
		bytes.Int(sequence.m_nFlags);
		bytes.Int(int32_t(sequence.m_Frames.size()));
		bytes.Float(0.0f);
		for (const auto& frame : sequence.m_Frames)
			for (float value : frame)
				bytes.Float(value);
	}
	return WriteFile(out, bytes);
}

struct Model_t
{
	int32_t m_nVersion = 49;
	int32_t m_nChecksum = 0;
	int32_t m_nBodyParts = 1;
	int32_t m_nLods = 1;
	std::vector<int32_t> m_RecordFlags;
	std::vector<std::string> m_Folders;
	std::vector<std::string> m_Textures;
	struct Replacement_t
	{
		int m_nLod;
		int16_t m_nTexture;
		std::string m_Name;
	};
	std::vector<Replacement_t> m_Replacements;
};

constexpr std::size_t kHeaderBytes = 384;
constexpr std::size_t kRecordBytes = 100;
constexpr std::size_t kTextureRecordBytes = 64;
constexpr std::size_t kMeshHeaderBytes = 36;

CBytes ComposeModel(const Model_t& model)
{
	CBytes bytes;
	bytes.Raw("IDST", 4);
	bytes.Int(model.m_nVersion);
	bytes.Int(model.m_nChecksum);
	bytes.Pad(kHeaderBytes);
	bytes.PutInt(180, int32_t(model.m_RecordFlags.size()));
	bytes.PutInt(184, int32_t(bytes.Size()));
	for (int32_t flags : model.m_RecordFlags)
	{
		const std::size_t at = bytes.Size();
		bytes.Pad(at + kRecordBytes);
		bytes.PutInt(at + 12, flags);
	}
	const std::size_t textures = bytes.Size();
	bytes.PutInt(204, int32_t(model.m_Textures.size()));
	bytes.PutInt(208, int32_t(textures));
	bytes.Pad(textures + kTextureRecordBytes * model.m_Textures.size());
	const std::size_t folders = bytes.Size();
	bytes.PutInt(212, int32_t(model.m_Folders.size()));
	bytes.PutInt(216, int32_t(folders));
	bytes.Pad(folders + 4 * model.m_Folders.size());
	bytes.PutInt(232, model.m_nBodyParts);
	// The names follow the tables: a texture name's offset is relative to its record, a folder's to the header.
	for (std::size_t i = 0; i < model.m_Textures.size(); ++i)
	{
		const std::size_t record = textures + kTextureRecordBytes * i;
		bytes.PutInt(record, int32_t(bytes.Size() - record));
		bytes.Raw(model.m_Textures[i].c_str(), model.m_Textures[i].size() + 1);
	}
	for (std::size_t j = 0; j < model.m_Folders.size(); ++j)
	{
		bytes.PutInt(folders + 4 * j, int32_t(bytes.Size()));
		bytes.Raw(model.m_Folders[j].c_str(), model.m_Folders[j].size() + 1);
	}
	return bytes;
}

CBytes ComposeMesh(const Model_t& model)
{
	CBytes bytes;
	bytes.Int(7);
	bytes.Pad(kMeshHeaderBytes);
	bytes.PutInt(16, model.m_nChecksum);
	bytes.PutInt(24, int32_t(kMeshHeaderBytes));
	bytes.Pad(kMeshHeaderBytes + 8 * std::size_t(model.m_nLods));
	for (int lod = 0; lod < model.m_nLods; ++lod)
	{
		std::vector<const Model_t::Replacement_t*> replacements;
		for (const auto& replacement : model.m_Replacements)
			if (replacement.m_nLod == lod)
				replacements.push_back(&replacement);
		const std::size_t list = kMeshHeaderBytes + 8 * std::size_t(lod);
		const std::size_t first = bytes.Size();
		bytes.PutInt(list, int32_t(replacements.size()));
		bytes.PutInt(list + 4, int32_t(first - list));
		// Packed 6-byte records, then their names; a name's offset is relative to its record.
		for (const auto* replacement : replacements)
		{
			bytes.Short(replacement->m_nTexture);
			bytes.Int(0);
		}
		for (std::size_t k = 0; k < replacements.size(); ++k)
		{
			const std::size_t record = first + 6 * k;
			bytes.PutInt(record + 2, int32_t(bytes.Size() - record));
			bytes.Raw(replacements[k]->m_Name.c_str(), replacements[k]->m_Name.size() + 1);
		}
	}
	return bytes;
}

bool MakeModel(const std::string& description, const std::string& text, const std::string& out)
{
	Model_t model;
	for (const auto& words : ReadLines(text))
	{
		const std::string& key = words[0];
		if (key == "replace" && words.size() == 4)
			model.m_Replacements.push_back({std::stoi(words[1]), int16_t(std::stoi(words[2])), words[3]});
		else if (words.size() != 2)
			return Fail(description, "line '" + key + "' wants one value");
		else if (key == "version")
			model.m_nVersion = std::stoi(words[1]);
		else if (key == "checksum")
			model.m_nChecksum = std::stoi(words[1]);
		else if (key == "bodyparts")
			model.m_nBodyParts = std::stoi(words[1]);
		else if (key == "lods")
			model.m_nLods = std::stoi(words[1]);
		else if (key == "record")
			model.m_RecordFlags.push_back(std::stoi(words[1]));
		else if (key == "folder")
			model.m_Folders.push_back(words[1]);
		else if (key == "texture")
			model.m_Textures.push_back(words[1]);
		else
			return Fail(description, "unknown line '" + key + "'");
	}
	const std::string mesh = out.substr(0, out.size() - 4) + ".dx90.vtx";
	return WriteFile(out, ComposeModel(model)) && WriteFile(mesh, ComposeMesh(model));
}

bool EndsWith(const std::string& text, const char* end)
{
	const std::string tail = end;
	return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

int main(int argc, char** argv)
{
	if (argc != 3)
	{
		std::fprintf(stderr, "usage: samplebinary <description.txt> <out.sht|out.mdl>\n");
		return 1;
	}
	std::ifstream in(argv[1], std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	if (!in)
	{
		Fail(argv[1], "cannot read");
		return 2;
	}
	const std::string out = argv[2];
	bool made = false;
	try
	{
		if (EndsWith(out, ".sht"))
			made = MakeSheet(argv[1], text.str(), out);
		else if (EndsWith(out, ".mdl"))
			made = MakeModel(argv[1], text.str(), out);
		else
			Fail(out, "the output must end in .sht or .mdl");
	}
	catch (const std::exception&)
	{
		made = Fail(argv[1], "a number does not read");
	}
	return made ? 0 : 2;
}
