/*
 * Checks the table of console variables in two stages: first the static entries for unique names,
 * help texts and flags, then the values they have once registered with a real store. Between the
 * stages the store is created and put in g_pCVar before the registrar runs, and the reads that
 * follow depend on that order. The one value changed here is written back and g_pCVar is cleared
 * at the end.
 */
#include <mapdoclib/nodes/mapdoclibconvars.h>

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <gtest/gtest.h>
#include <plinth0/interface.h>

#include <cstring>
#include <set>
#include <string>

TEST(MapDocConVars, VocabularyAndDefaultsReachTheStore)
{
	int count = 0;
	const MapDocConVar_t* vars = GetMapDocConVars(&count);
	ASSERT_EQ(count, 32);
	std::set<std::string> names;
	int withHelp = 0;
	for (int i = 0; i < count; ++i)
	{
		// insert().second is false for a name already in the set, so a duplicate entry is reported
		// by its name.
		EXPECT_TRUE(names.insert(vars[i].m_pName).second) << vars[i].m_pName;
		withHelp += vars[i].m_pHelp != nullptr;
		EXPECT_EQ(vars[i].m_nFlags, std::strcmp(vars[i].m_pName, "snd_calderaudio_dravik_probes_always_render") == 0
										 ? 0x80u
										 : 0u)
			<< vars[i].m_pName;
	}
	EXPECT_EQ(withHelp, 2);

	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	g_pCVar = store;
	GetConVarRegistrar().Register(0);
	ASSERT_TRUE(dravik_orra_path_width.IsValid());
	EXPECT_EQ(ReadMapDocConVarFloat(dravik_orra_path_width), 150.0f);
	EXPECT_EQ(ReadMapDocConVarInt(dravik_vis_opacity), 32);
	EXPECT_TRUE(ReadMapDocConVarBool(dravik_world_trace_multisample));
	EXPECT_FALSE(ReadMapDocConVarBool(dravik_draw_bounds));
	EXPECT_EQ(ReadMapDocConVarInt(dravik_raytrace_debug_draw), 0);
	EXPECT_STREQ(dravik_raytrace_debug_draw.GetData()->m_pszHelpString,
		"Draw ray tracing environment debug visualization in Dravik");
	// Setting by name and reading through the handle must meet at the same stored value.
	ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_vis_opacity"), "64"));
	EXPECT_EQ(ReadMapDocConVarInt(dravik_vis_opacity), 64);
	// The store outlives the test: its default goes back for whatever runs next.
	store->SetConVarValueFromText(store->FindConVar("dravik_vis_opacity"), "32");
	g_pCVar = nullptr;
}
