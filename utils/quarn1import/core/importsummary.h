// The one-line summary of an import and the result counts it reports.
#pragma once

#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

struct ImportCounts_t
{
	int m_nImported = 0;
	int m_nFailed = 0;
	int m_nSkipped = 0;
	int m_nUnknown = 0;
	// The file specifications matched no file at all: the run failed though no file did.
	bool m_bNothingMatched = false;
};

struct ImportSummaryPiece_t
{
	Color m_Color;
	CUtlString m_Text;
};

// The pieces between the rule lines: head word, the four counts and the time, each with its colour.
void BuildImportSummary(const ImportCounts_t& counts, int elapsedSeconds, CUtlVector<ImportSummaryPiece_t>& out);
// The pieces of the log-warnings results block (all white, " RESULTS: " in place of the head word).
void BuildImportResults(const ImportCounts_t& counts, int elapsedSeconds, CUtlVector<ImportSummaryPiece_t>& out);
// Whether the caches and warning files are written after file index (0-based).
bool ShouldFlushAfterFile(bool flushPeriodically, int index);
