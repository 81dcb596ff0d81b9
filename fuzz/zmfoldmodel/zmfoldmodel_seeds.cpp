// Writes the seed model headers of the old-model fuzzer into the folder given.
#include <bsptestsupport/detaillumpwriter.h>

#include <string>

// Three model descriptions, one left at its defaults, are built into bytes and saved, and any
// failed write makes the exit code 1.
int main(int argc, char** argv)
{
	if (argc < 2)
		return 1;
	const std::string folder = argv[1];
	bsptest::OldModelDesc_t plain;
	bool ok = bsptest::WriteBytesFile(folder + "/plain.mdl", bsptest::BuildOldModel(plain));
	bsptest::OldModelDesc_t chain;
	// In the fuzzer's propdata.txt Wooden.Small is based on Wooden.Tiny, which holds physicsmode
	// 2.
	chain.m_KeyValues = "mdlkeyvalue { prop_data { \"base\" \"Wooden.Small\" } }";
	chain.m_FullName = "props/full_name.mdl";
	ok &= bsptest::WriteBytesFile(folder + "/chain.mdl", bsptest::BuildOldModel(chain));
	bsptest::OldModelDesc_t own;
	own.m_pIdent = "IDAG";
	own.m_nVersion = 44;
	own.m_KeyValues = "mdlkeyvalue { prop_data { \"physicsmode\" \"3\" } }";
	ok &= bsptest::WriteBytesFile(folder + "/own.mdl", bsptest::BuildOldModel(own));
	return ok ? 0 : 1;
}
