// What the mesh utilities register at start-up: the "modellib" channel, console variables and command.
#pragma once

#include <plinth0/globalsymbol.h>
#include <plinth0/logging.h>
#include <plinth0/utlstringtoken.h>

// Referenced by the mesh code so that a program using any of it carries these registrations.
void LinkMeshUtilsRegistrations();

LoggingChannelID_t GetModelLibChannel();

// Current values of the isosurface variables (their defaults until the console-variable store is connected).
float GetIsosurfaceSampleOffset();
float GetIsosurfaceMergeTolerance();
bool GetIsosurfaceRemoveInterior();
const class ConVarHandle& GetIsosurfaceSampleOffsetConVar();
// The text of model_default_preview_sequence_name ("" while unset or before the store is connected).
const char* GetModelDefaultPreviewSequenceName();
const class ConVarHandle& GetModelDefaultPreviewSequenceConVar();

// The handler of model_dump_convert_info; with no model library there are no conversions to report.
void ModelDumpConvertInfo(int argc, const char* const* argv);

// Row 27 of the vertex semantic table is named at start-up.
void SetVertexSemanticAttributeName(int row, const char* name);

struct ModelDrawFlag_t
{
	const char* m_pszMember;
	uint32 m_nBit;
	CUtlStringToken m_Token;
};
constexpr int kModelDrawFlagCount = 10;
const ModelDrawFlag_t* GetModelDrawFlagTable();

// "fast", "medium", "slow", "very_fast" (interned case-blind at start-up); i out of range gives the empty symbol.
CGlobalSymbol GetGaitSymbol(int i);
