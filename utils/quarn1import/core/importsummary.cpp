/*
 * Turns the counts of a run into coloured text pieces and decides when periodic flushing is due.
 * Both builders append six pieces to out (head, four counts, time) without clearing it, so the
 * caller supplies an empty vector or gets them after what is there.
 */
#include "importsummary.h"

#include "importerlogging.h"

namespace
{
constexpr int FLUSH_INTERVAL = 200;

void AddPiece(CUtlVector<ImportSummaryPiece_t>& out, Color color, const char* fmt, int value)
{
	// The reference points into the vector, and a later AddToTail may move its storage, so the
	// piece is filled at once.
	ImportSummaryPiece_t& piece = out[out.AddToTail()];
	piece.m_Color = color;
	piece.m_Text.Format(fmt, value);
}

void AddTime(CUtlVector<ImportSummaryPiece_t>& out, Color color, int elapsedSeconds)
{
	ImportSummaryPiece_t& piece = out[out.AddToTail()];
	piece.m_Color = color;
	// Minutes are not split into hours: 125 seconds give "2m:05s" and 3725 give "62m:05s".
	piece.m_Text.Format("%dm:%02ds\n", elapsedSeconds / 60, elapsedSeconds % 60);
}
} // namespace

void BuildImportSummary(const ImportCounts_t& counts, int elapsedSeconds, CUtlVector<ImportSummaryPiece_t>& out)
{
	// Failed and unknown files do not count as done. With 0 imported, 0 skipped and 5 unknown, the
	// head is " WARNING: "; one failure turns it into " ERROR: ", even beside many imported files.
	const bool nothingDone = counts.m_nImported + counts.m_nSkipped == 0;

	ImportSummaryPiece_t& head = out[out.AddToTail()];
	if (counts.m_nFailed > 0 || counts.m_bNothingMatched)
	{
		head.m_Color = ImportColors::Red;
		head.m_Text.Set(" ERROR: ");
	}
	else if (nothingDone)
	{
		head.m_Color = ImportColors::Yellow;
		head.m_Text.Set(" WARNING: ");
	}
	else
	{
		head.m_Color = ImportColors::Green;
		head.m_Text.Set(" OK: ");
	}

	// A zero count is yellow when the run did nothing at all, else left to the listener.
	const Color zeroColor = nothingDone ? ImportColors::Yellow : ImportColors::Default;
	AddPiece(out, counts.m_nImported ? ImportColors::Green : zeroColor, "%i imported, ", counts.m_nImported);
	AddPiece(out, counts.m_nFailed ? ImportColors::Red : ImportColors::Default, "%i failed, ", counts.m_nFailed);
	AddPiece(out, counts.m_nSkipped ? ImportColors::White : zeroColor, "%i skipped, ", counts.m_nSkipped);
	AddPiece(out, ImportColors::White, "%i unknown, ", counts.m_nUnknown);
	AddTime(out, ImportColors::Default, elapsedSeconds);
}

void BuildImportResults(const ImportCounts_t& counts, int elapsedSeconds, CUtlVector<ImportSummaryPiece_t>& out)
{
	ImportSummaryPiece_t& head = out[out.AddToTail()];
	head.m_Color = ImportColors::White;
	head.m_Text.Set(" RESULTS: ");
	AddPiece(out, ImportColors::White, "%i imported, ", counts.m_nImported);
	AddPiece(out, ImportColors::White, "%i failed, ", counts.m_nFailed);
	AddPiece(out, ImportColors::White, "%i skipped, ", counts.m_nSkipped);
	AddPiece(out, ImportColors::White, "%i unknown, ", counts.m_nUnknown);
	AddTime(out, ImportColors::White, elapsedSeconds);
}

bool ShouldFlushAfterFile(bool flushPeriodically, int index)
{
	// The index is 0-based and 0 is excluded, so the first flush comes at index 200, after the
	// 201st file, and the next at 400.
	return flushPeriodically && index > 0 && index % FLUSH_INTERVAL == 0;
}
