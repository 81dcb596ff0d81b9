// Writes the seed navigation files of the mesh fuzzer into the folder given: the two-square file of every version,
// a few variants that reach the movable meshes, gravity and text KeyValues3 blocks, and a small grid.
#include <navtestsupport/navfilewriter.h>

#include <keyvalues3/keyvalues3.h>

#include <cstdio>
#include <string>

namespace
{
bool Write(const std::string& path, const std::string& bytes)
{
	FILE* file = std::fopen(path.c_str(), "wb");
	if (!file)
		return false;
	const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	return std::fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
	if (argc < 2)
		return 1;
	const std::string folder = argv[1];
	bool ok = true;
	for (uint32 version = 0; version <= 36; ++version)
		ok &= Write(folder + "/v" + std::to_string(version) + ".nav", navtest::WriteNavFile(navtest::MakeTwoSquareFile(version)));

	navtest::FileDesc_t movable = navtest::MakeTwoSquareFile(36);
	navtest::MovableMesh_t door;
	door.m_sPath = "12:7::3";
	movable.m_MovableMeshes = {door};
	movable.m_Polygons[0].m_nOwner = 0;
	movable.m_nGeometryFlags = 1;
	movable.m_Gravity = {{0, 0, -1}, {0, 0.5f, -0.5f}};
	KeyValues3 table;
	table.SetToEmptyTable();
	table.SetMemberString("name", "block");
	movable.m_KV3[1] = navtest::KV3BlockBytes(table, false);
	movable.m_KV3[2] = navtest::KV3BlockBytes(table, true);
	ok &= Write(folder + "/movable.nav", navtest::WriteNavFile(movable));

	navtest::FileDesc_t params = navtest::MakeTwoSquareFile(36);
	params.m_nParamsVersion = 4;
	params.m_nOldHullCountField = 2;
	ok &= Write(folder + "/params4.nav", navtest::WriteNavFile(params));

	ok &= Write(folder + "/grid.nav", navtest::WriteNavFile(navtest::MakeGridFile(64, 4)));
	return ok ? 0 : 1;
}
