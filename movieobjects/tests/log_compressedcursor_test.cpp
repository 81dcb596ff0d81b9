// Reads of a compressed layer carry on in the block from where the layer's last read stopped. Whatever the order of
// the keys and times read, and after the block is replaced, rewritten or recompressed between reads, every read gives
// what a read that walks each stream from its start gives.
#include "logblockbuilder.h"
#include "logtestlayers.h"
#include "src/dmelog_compressed.h"

#include <mathlib/quaternion.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
struct CursorTestRun_t
{
	int m_nLiterals;
	int m_nKeys;
};

// Runs of 1 to 4 literals covering up to 3 keys more, for keyCount keys; the mix differs by seed.
std::vector<CursorTestRun_t> CursorTestRuns(int keyCount, unsigned seed)
{
	std::vector<CursorTestRun_t> runs;
	unsigned state = seed * 2654435761u + 1u;
	for (int covered = 0; covered < keyCount;)
	{
		state = state * 1103515245u + 12345u;
		const int literals = 1 + int((state >> 16) % 4);
		const int keys = std::min(literals + int((state >> 20) % 4), keyCount - covered);
		runs.push_back({std::min(literals, keys), keys});
		covered += keys;
	}
	return runs;
}

std::vector<uint8> CursorTestStream(const std::vector<CursorTestRun_t>& runs, int firstLiteral)
{
	std::vector<uint8> out;
	int literal = firstLiteral;
	for (const CursorTestRun_t& run : runs)
	{
		out.push_back(uint8(run.m_nLiterals));
		out.push_back(uint8(run.m_nKeys));
		for (int i = 0; i < run.m_nLiterals; ++i)
		{
			literal = (literal * 7 + 3) % 200 - 100; // neighbouring literals differ
			out.push_back(uint8(literal & 0xFF));
			out.push_back(uint8((literal >> 8) & 0xFF));
		}
	}
	return out;
}

LogBlockBuilder CursorTestBuilder(int keyCount, unsigned seed)
{
	LogBlockBuilder builder;
	for (int c = 0; c < 3; ++c)
	{
		builder.m_StepSize[c] = 0.25f + 0.125f * c;
		builder.m_Origin[c] = float(c) - 1.0f;
		builder.m_Streams[c] = CursorTestStream(CursorTestRuns(keyCount, seed * 3 + c), int(seed) + c);
	}
	return builder;
}

// The same block with every run of channel 0 after the first starting one key later: the first run covers one key
// more and the last one less. The length and every run header in between stay the same.
CUtlBinaryBlock ShiftedRunsBlock(int keyCount, unsigned seed)
{
	LogBlockBuilder builder = CursorTestBuilder(keyCount, seed);
	std::vector<CursorTestRun_t> runs = CursorTestRuns(keyCount, seed * 3);
	for (size_t j = runs.size() - 1; j > 0; --j)
	{
		if (runs[j].m_nKeys > runs[j].m_nLiterals && runs[0].m_nKeys < 255)
		{
			++runs[0].m_nKeys;
			--runs[j].m_nKeys;
			break;
		}
	}
	builder.m_Streams[0] = CursorTestStream(runs, int(seed));
	return builder.Build();
}

constexpr int kCursorKeys = 60;
constexpr int kCursorSpacing = 10;

class LogCompressedCursorTest : public LogTest
{
protected:
	template <typename T>
	CDmeTypedLogLayer<T>* MakeLayer(const CUtlBinaryBlock& block)
	{
		// In a file, so that edits of the layer can be undone.
		CDmeTypedLogLayer<T>* pLayer = NewLog<T>(g_pDataModel->FindOrCreateFileId("cursor.dmx"))->GetTypedLayer(0);
		std::vector<DmeTime_t> times;
		for (int i = 0; i < kCursorKeys; ++i)
			times.push_back(DmeTime_t(kCursorSpacing * i));
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.data(), kCursorKeys);
		pLayer->FindAttribute("compressed")->SetValue(block);
		return pLayer;
	}

	// Key i of a block, each stream walked from its start.
	static Vec3D<float> WalkedKey(const CUtlBinaryBlock& block, int i, Vec3D<float>*)
	{
		Vec3D<float> v;
		DecodeCompressedVector3(&block, i, &v);
		return v;
	}
	static QuaternionStorage WalkedKey(const CUtlBinaryBlock& block, int i, QuaternionStorage*)
	{
		QuaternionStorage q;
		return DecodeCompressedQuaternion(&block, i, &q);
	}

	// A plain layer holding the walked keys of the layer's current block: its values at a time are the reference for
	// the compressed layer's.
	template <typename T>
	CDmeTypedLogLayer<T>* WalkedPlainLayer(const CDmeTypedLogLayer<T>* pCompressed)
	{
		CDmeTypedLogLayer<T>* pPlain = NewLog<T>()->GetTypedLayer(0);
		std::vector<std::pair<int, T>> keys;
		for (int i = 0; i < pCompressed->Times().Count(); ++i)
			keys.push_back({pCompressed->Times()[i].GetTenthsOfMS(),
				WalkedKey(pCompressed->CompressedBlock(), i, static_cast<T*>(nullptr))});
		SetKeys<T>(pPlain, keys);
		return pPlain;
	}

	// Reads the keys in order by key and, between keys, by time, checking each against the walk from the start.
	template <typename T>
	void ExpectReadsAsWalked(
		CDmeTypedLogLayer<T>* pLayer, const std::vector<int>& order, const std::string& what)
	{
		const CDmeTypedLogLayer<T>* pPlain = WalkedPlainLayer(pLayer);
		for (int i : order)
		{
			const T walked = WalkedKey(pLayer->CompressedBlock(), i, static_cast<T*>(nullptr));
			EXPECT_EQ(pLayer->GetKeyValueAt(i), walked) << what << ", key " << i;
			const DmeTime_t between(kCursorSpacing * i + 3);
			EXPECT_EQ(pLayer->GetValue(between), pPlain->GetValue(between)) << what << ", time of key " << i << " + 3";
		}
	}
};

std::vector<int> CursorReadOrder(const std::string& name)
{
	std::vector<int> order;
	if (name == "rising")
		for (int i = 0; i < kCursorKeys; ++i)
			order.push_back(i);
	else if (name == "falling")
		for (int i = kCursorKeys - 1; i >= 0; --i)
			order.push_back(i);
	else if (name == "seven on, three back")
		for (int i = 0; i < kCursorKeys; i += 7)
		{
			order.push_back(i);
			if (i >= 3)
				order.push_back(i - 3);
		}
	else if (name == "ends inwards")
		for (int i = 0; i < kCursorKeys / 2; ++i)
		{
			order.push_back(i);
			order.push_back(kCursorKeys - 1 - i);
		}
	else if (name == "the same key again")
		order = {17, 17, 17, 18, 18, 17, 0, 0, 59, 59};
	return order;
}
} // namespace

TEST_F(LogCompressedCursorTest, ReadsInAnyOrderGiveTheWalkedKeys)
{
	const char* orders[] = {"rising", "falling", "seven on, three back", "ends inwards", "the same key again"};
	for (unsigned seed : {1u, 2u, 5u})
	{
		const CUtlBinaryBlock block = CursorTestBuilder(kCursorKeys, seed).Build();
		for (const char* order : orders)
		{
			const std::string what = std::string(order) + ", seed " + std::to_string(seed);
			ExpectReadsAsWalked(MakeLayer<Vec3D<float>>(block), CursorReadOrder(order), "vector, " + what);
			ExpectReadsAsWalked(MakeLayer<QuaternionStorage>(block), CursorReadOrder(order), "rotation, " + what);
		}
	}
}

TEST_F(LogCompressedCursorTest, ReadsAfterTheBlockChangesGiveTheWalkedKeysOfTheNewBlock)
{
	struct Case
	{
		const char* name;
		std::function<void(CDmeVector3LogLayer*)> edit;
	};
	const Case cases[] = {
		// Same length and the same run headers where the last read stopped, but the runs start one key later.
		{"runs shifted", [](CDmeVector3LogLayer* p)
			{ p->FindAttribute("compressed")->SetValue(ShiftedRunsBlock(kCursorKeys, 3)); }},
		// As above, after a block of the same length in between: the freed block's memory may well be reused, so
		// the new block can sit where the cursor's block sat.
		// As above, after a block of the same length in between: the first block's memory is free again when the
		// shifted block is stored, so the shifted block may well sit where the cursor's block sat.
		{"runs shifted after a block in between", [](CDmeVector3LogLayer* p)
			{
				const CUtlBinaryBlock shifted = ShiftedRunsBlock(kCursorKeys, 3);
				CUtlBinaryBlock between = shifted;
				static_cast<uint8*>(between.Get())[between.Length() - 1] ^= 0x40;
				p->FindAttribute("compressed")->SetValue(between);
				p->FindAttribute("compressed")->SetValue(shifted);
			}},
		{"another block", [](CDmeVector3LogLayer* p)
			{ p->FindAttribute("compressed")->SetValue(CursorTestBuilder(kCursorKeys, 9).Build()); }},
		{"decompressed, edited and compressed again", [](CDmeVector3LogLayer* p)
			{
				p->Decompress();
				for (int i = 0; i < kCursorKeys; i += 2)
					p->SetKeyValue(i, Vec3D<float>(float(i % 5), -float(i % 3), 0.5f * float(i)));
				p->Compress();
			}},
		{"block taken back by undo", [](CDmeVector3LogLayer* p)
			{
				g_pDataModel->SetUndoEnabled(true);
				g_pDataModel->PushUndo("cursor test", "cursor test", 0);
				p->FindAttribute("compressed")->SetValue(CursorTestBuilder(kCursorKeys, 11).Build());
				g_pDataModel->PopUndo();
				g_pDataModel->SetUndoEnabled(false);
				g_pDataModel->Undo();
			}},
	};
	for (const Case& c : cases)
	{
		CDmeVector3LogLayer* pLayer = MakeLayer<Vec3D<float>>(CursorTestBuilder(kCursorKeys, 3).Build());
		// The last reads leave the cursor deep in every stream.
		ExpectReadsAsWalked(pLayer, CursorReadOrder("rising"), std::string(c.name) + ", before");
		pLayer->GetKeyValueAt(kCursorKeys / 2);
		c.edit(pLayer);
		ASSERT_TRUE(pLayer->IsCompressed()) << c.name;
		std::vector<int> fromMiddle;
		for (int i = kCursorKeys / 2; i < kCursorKeys; ++i)
			fromMiddle.push_back(i);
		ExpectReadsAsWalked(pLayer, fromMiddle, c.name);
		ExpectReadsAsWalked(pLayer, CursorReadOrder("rising"), std::string(c.name) + ", from the start");
	}
}
