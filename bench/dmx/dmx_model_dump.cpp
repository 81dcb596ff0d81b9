// Writes, as text, everything a set of reads, writes and edits leaves in the data model: each element's handle, id,
// type, name, file, state and user flags, its attributes in list order with their types, flags and values, the
// changed-element list, the notification flags, the undo records and the bytes of every file written. Two builds of
// the data model that behave the same print the same text for the same seed, so a change meant to be invisible is
// checked by running the old and the new program and comparing their output.
//
//   dmx_model_dump [seed] > dump.txt
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>

#include "../common/benchtempdir.h"

#include <plinth0/crc32.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/uniformrandomstream.h>
#include <plinth0/utlbuffer.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Counts every change notification; the dump prints the count and the flags seen.
class CCountingNotify : public IDmChangeNotify
{
public:
	// Runs inside the model call that raised the change, so its line lands in the dump between the
	// others at that point: the moment of a notification is compared as well as its content. A
	// null reason prints as an empty string, since %s must not be given null.
	void OnDataChanged(const char* reason, int32 origin, int32 flags) override
	{
		++m_nCalls;
		// The flags are gathered with OR over the whole run, so this tells which bits were ever
		// seen, not how often.
		m_nFlags |= flags;
		std::printf("notify %s %d %d\n", reason ? reason : "", origin, flags);
	}
	int m_nCalls = 0;
	int m_nFlags = 0;
};

// Hears every element a factory makes.
class CCountingFactoryListener : public IDmElementFactoryListener
{
public:
	// Names are appended in creation order with a comma after each, so two builds that make the
	// same elements in another order print different text.
	void OnElementCreated(CDmElement* pElement) override { m_Names += std::string(pElement->GetName()) + ","; }
	std::string m_Names;
};

// Mixes n and the seed into one 32-bit word with wrapping arithmetic, repeats its four bytes
// across the 16, and XORs each with a value that depends on its position. With seed 1 and n 0 the
// word is 40503 (0x9e37): byte 0 is 0x37, byte 1 is 0x9e ^ 37 = 0xbb. The multiplier is odd, so
// different n give different words, and below n = 256 the XOR part depends on the position alone,
// which keeps the ids of one graph distinct.
DmElementId_t IdOf(uint32 seed, uint32 n)
{
	DmElementId_t id;
	for (int i = 0; i < 16; ++i)
		id.m_Value[i] = static_cast<unsigned char>((n * 2654435761u + seed * 40503u) >> ((i % 4) * 8)) ^
						static_cast<unsigned char>(i * 37 + (n >> 8));
	return id;
}

std::string IdText(const DmElementId_t& id)
{
	char text[64];
	UniqueIdToString(id, text, sizeof(text));
	return text;
}

// References are printed as handle numbers; other types go through the attribute's own text
// serializer.
std::string ValueText(const CDmAttribute* pAttr)
{
	if (pAttr->GetType() == AT_ELEMENT)
		return "h" + std::to_string(static_cast<uint32>(pAttr->GetValue<DmElementHandle_t>()));
	if (pAttr->GetType() == AT_ELEMENT_ARRAY)
	{
		std::string out = "[";
		for (DmElementHandle_t h : pAttr->ArrayStorage<DmElementHandle_t>())
			out += "h" + std::to_string(static_cast<uint32>(h)) + " ";
		return out + "]";
	}
	CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
	pAttr->Serialize(text);
	// The length comes from the put position, so the text need not end in a zero.
	std::string out(static_cast<const char*>(text.Base()), static_cast<size_t>(text.TellPut()));
	// Array values can span several lines; turning each newline into a bar keeps one attribute on
	// one output line, which makes a diff of two dumps readable.
	for (char& c : out)
		if (c == '\n')
			c = '|';
	return out;
}

// With bIds false the id column prints as "-". Callers do this after a CR_FORCE_COPY read, whose
// elements get fresh ids instead of the ones derived from the seed.
void DumpModel(const char* label, bool bIds)
{
	std::printf("== %s\n", label);
	std::printf("live %d attributes %d reserved %d undo-records %d canundo %d canredo %d\n",
		g_pDataModel->GetLiveElementCount(), g_pDataModel->GetAttributeCount(), g_pDataModel->GetReservedHandleCount(),
		g_pDataModel->GetUndoElementCount(), g_pDataModel->CanUndo() ? 1 : 0,
		g_pDataModel->CanRedo() ? 1 : 0);
	std::printf("notify-flags %d\n", g_pDataModel->GetUndoManager().GetNotificationFlags());
	for (int i = 0; i < g_pDataModel->GetUndoElementCount(); ++i)
		std::printf("undo %d %s\n", i, g_pDataModel->GetUndoElement(i)->GetDesc());
	// Walks in the model's own handle order and prints the raw handle numbers, so a change in how
	// handles are given out or reused shows up as a difference.
	for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
		 h = g_pDataModel->NextAllocatedElement(h))
	{
		const CDmElement* p = g_pDataModel->GetElement(h);
		// An allocated handle can have no element behind it; such handles are left out here.
		if (!p)
			continue;
		std::printf("E h%u %s type=%s name=%s file=%u state=%u flags=%u\n", static_cast<uint32>(h),
			bIds ? IdText(p->GetId()).c_str() : "-", p->GetTypeString(), p->GetName(),
			static_cast<uint32>(p->GetFileId()), p->GetState(), p->IsFlagSet(0) ? 1u : 0u);
		for (const CDmAttribute* a = p->FirstAttribute(); a; a = a->NextAttribute())
			std::printf("  A %s %s flags=%x refs-type=%s = %s\n", a->GetName(), a->GetTypeString(), a->GetFlags(),
				a->GetElementTypeSymbol().String(), ValueText(a).c_str());
		// The references to this handle form a linked list, so they are counted by walking it.
		int refs = 0;
		for (const DmAttributeReference_t* r = g_pDataModel->FirstAttributeReference(h); r;
			 r = g_pDataModel->NextAttributeReference(r))
			++refs;
		std::printf("  refs %d\n", refs);
	}
	if (g_pDmElementFramework)
	{
		std::printf("changed:");
		for (DmElementHandle_t h : g_pDmElementFramework->GetChangedElements())
			std::printf(" h%u", static_cast<uint32>(h));
		std::printf("\n");
	}
	for (int i = 0; i < g_pDataModel->GetFileCount(); ++i)
	{
		const DmFileHandle_t f = g_pDataModel->GetFileId(i);
		std::printf("F %u elements %d root h%u format %s\n", static_cast<uint32>(f),
			g_pDataModel->GetFileElementCount(f), static_cast<uint32>(g_pDataModel->GetFileRoot(f)),
			g_pDataModel->GetFileFormat(f) ? g_pDataModel->GetFileFormat(f) : "");
	}
}

void UnloadAll()
{
	// Goes from the last index down, so taking a file out of the list cannot move the ones still
	// to be visited.
	for (int i = g_pDataModel->GetFileCount() - 1; i >= 0; --i)
		g_pDataModel->RemoveFileId(g_pDataModel->GetFileId(i));
}

void PrintFile(const std::string& path, const char* label)
{
	// Binary mode keeps the count and the checksum to the exact bytes on disk. A file that cannot
	// be opened reads as empty and prints as 0 bytes, without stopping the run.
	std::ifstream in(path, std::ios::binary);
	const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::printf("W %s %zu bytes crc %08x\n", label, bytes.size(),
		CRC32_ProcessSingleBuffer(bytes.data(), static_cast<int>(bytes.size())));
}

// Every value type, scalars and arrays, element references forward and back, a typed element attribute and a string
// array; the ids are chosen from the seed so the file is the same in every build.
CDmElement* BuildGraph(uint32 seed, int count, DmFileHandle_t file)
{
	// One stream feeds both the weights and the links, so the order of draws is part of the
	// result: a draw added or moved changes every random value after it.
	CUniformRandomStreamImpl random(static_cast<int>(seed));
	uint32 n = 0;
	// The root takes number 0, and item i takes i + 1.
	const DmElementId_t rootId = IdOf(seed, n++);
	CDmElement* pRoot = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "root", file, &rootId));
	CDmElementArrayRef all(pRoot, "all", true);
	std::vector<CDmElement*> items;
	for (int i = 0; i < count; ++i)
	{
		const DmElementId_t id = IdOf(seed, n++);
		char name[32];
		std::snprintf(name, sizeof(name), "item%d", i);
		CDmElement* p = g_pDataModel->GetElement(
			g_pDataModel->CreateElement(i % 5 == 4 ? "DmeSomething" : "DmElement", name, file, &id));
		p->SetValue<int>("index", i);
		p->SetValue<int>("zero", 0); // equal to the default: the set changes nothing
		p->SetValue<float>("weight", random.RandomFloat(-10.0f, 10.0f));
		p->SetValue<bool>("flag", (i & 1) != 0);
		p->SetValue("tag", (i % 3) ? "odd" : "even");
		p->SetValue<Vec2D<float>>("uv", Vec2D<float>(0.5f * i, -1.0f));
		p->SetValue<Vec3D<float>>("pos", Vec3D<float>(1.0f * i, 2.0f, -3.0f));
		p->SetValue<Vec4D<float>>("v4", Vec4D<float>(1.0f, 2.0f, 3.0f, static_cast<float>(i)));
		p->SetValue<QAngle>("angles", QAngle(10.0f, 20.0f, static_cast<float>(i)));
		p->SetValue<Color>("color", Color(i & 255, 2, 3, 4));
		// Wraps above 255: item 36 stores 252 and item 37, at 259, stores 3.
		p->SetValue<uint8>("byte", static_cast<uint8>(i * 7));
		// Needs more than 32 bits from item 1 on, so a value cut to 32 bits would show.
		p->SetValue<uint64>("wide", 0x123456789ull * static_cast<uint64>(i));
		DmeTime_t t = DmeTime_t::InvalidTime();
		t.SetTenthsOfMS(i * 3);
		p->SetValue<DmeTime_t>("time", t);
		// The lengths of the four arrays repeat with different periods, so empty and filled ones
		// occur in many mixtures: item 0 has all four empty, while item 11 has 12 values, 3 ints,
		// 2 strings and 1 point.
		CDmArrayRef<float> values(p, "values", true);
		for (int k = 0; k < (i % 7) * 3; ++k)
			values.AddToTail(static_cast<float>(k) * 0.25f);
		CDmArrayRef<int> ints(p, "ints", true);
		for (int k = 0; k < i % 4; ++k)
			ints.AddToTail(k - i);
		CDmArrayRef<CUtlSymbolLarge> strings(p, "strings", true);
		for (int k = 0; k < i % 3; ++k)
			strings.AddToTail(g_pDataModel->GetSymbol(k ? "beta" : "alpha"));
		CDmArrayRef<Vec3D<float>> points(p, "points", true);
		for (int k = 0; k < i % 2; ++k)
			points.AddToTail(Vec3D<float>(1.0f, static_cast<float>(k), 3.0f));
		// The first item has nothing before it, so it gets no links, and its "prev" is set after
		// the loop.
		if (!items.empty())
		{
			p->SetValue<DmElementHandle_t>("prev", items.back()->GetHandle());
			CDmElementArrayRef links(p, "links", true);
			// Up to three draws from the earlier items, and the same one may be drawn twice. The
			// item itself joins the list only afterwards, so it cannot link to itself.
			for (int k = 0; k < 3 && k < static_cast<int>(items.size()); ++k)
				links.AddToTail(items[static_cast<size_t>(random.RandomInt(0, static_cast<int>(items.size()) - 1))]
									->GetHandle());
		}
		items.push_back(p);
		all.AddToTail(p->GetHandle());
	}
	// A reference cycle: the first item points at the last.
	if (items.size() > 1)
		items.front()->SetValue<DmElementHandle_t>("prev", items.back()->GetHandle());
	return pRoot;
}

void SaveBoth(CDmElement* pRoot, const std::string& dir, const char* stem)
{
	const std::string bin = dir + "/" + stem + ".dmx";
	const std::string text = dir + "/" + stem + "_text.dmx";
	// The text file is written only if the binary one succeeded; both are printed either way. The
	// stem is the same in every pass, so each pass writes over the files of the one before.
	const bool ok = g_pDmxFileIO->SaveToFile(bin.c_str(), nullptr, "binary", "dmx", pRoot) &&
		g_pDmxFileIO->SaveToFile(text.c_str(), nullptr, "keyvalues2", "dmx", pRoot);
	std::printf("save %s %d\n", stem, ok ? 1 : 0);
	PrintFile(bin, "binary");
	PrintFile(text, "keyvalues2");
}

// Dumps twice, before and after the flush, so both the changed-element list the read leaves and
// the state once it has been flushed are compared.
void ReadAndDump(const std::string& path, DmIdConflictMode_t mode, const char* label)
{
	CDmElement* pRoot = nullptr;
	g_pDataModel->PushNotificationScope("read", 2, 0);
	const DmFileHandle_t file = g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRoot, mode);
	g_pDataModel->PopNotificationScope(false);
	std::printf("read %s file=%u root=%s\n", label, static_cast<uint32>(file), pRoot ? pRoot->GetName() : "-");
	DumpModel(label, mode != CR_FORCE_COPY);
	if (g_pDmElementFramework)
		g_pDmElementFramework->FlushChanges();
	DumpModel((std::string(label) + " flushed").c_str(), mode != CR_FORCE_COPY);
}
} // namespace

int main(int argc, char** argv)
{
	// The seed is 1 without an argument; text that is not a number parses as 0.
	const uint32 seed = argc > 1 ? static_cast<uint32>(std::strtoul(argv[1], nullptr, 10)) : 1u;
	LoggingSystem_PushLoggingState(false, true);
	int error = 0;
	if (PlatModule_t module = Plat_LoadModule("filesystem_stdio", &error))
		if (CreateInterfaceFn factory = Plat_GetModuleInterfaceFactory(module))
			g_pFullFileSystem = static_cast<IFileSystem*>(factory(FILESYSTEM_INTERFACE_VERSION, nullptr));
	// Covers a module that did not load as well as one that lacks the interface.
	if (!g_pFullFileSystem)
	{
		std::fprintf(stderr, "no file system module\n");
		return 1;
	}
	InstallDmElementFactories();
	InstallDmxEncodings();
	InstallDmxFormatUpdaters();
	const std::string dir = MakeBenchTempDir("dmxdump");
	CCountingNotify notify;
	CCountingFactoryListener created;

	for (int pass = 0; pass < 4; ++pass)
	{
		// Passes: undo off and no listeners; undo on; a change listener; a factory listener.
		const bool bUndo = pass == 1;
		g_pDataModel->SetUndoEnabled(bUndo);
		// The listener stays registered after this pass, so pass 3 runs with both listeners.
		if (pass == 2)
			g_pDataModel->AddNotifyListener(&notify);
		if (pass == 3)
			g_pDataModel->AddFactoryListener(nullptr, &created);
		std::printf("#### pass %d\n", pass);
		const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId((dir + "/built.dmx").c_str());
		if (bUndo)
			g_pDataModel->PushUndo("build", "build");
		// Each pass has its own seed and size: with seed 1 they are 1 to 4, with 40, 47, 54 and 61
		// items.
		CDmElement* pRoot = BuildGraph(seed + static_cast<uint32>(pass), 40 + pass * 7, file);
		if (bUndo)
			g_pDataModel->PopUndo();
		DumpModel("built", true);
		// Saved before the undo below, which takes back the build that pRoot came from.
		SaveBoth(pRoot, dir, "graph");
		if (bUndo)
		{
			g_pDataModel->Undo();
			DumpModel("undone", true);
			g_pDataModel->Redo();
			DumpModel("redone", true);
			g_pDataModel->ClearUndo();
		}
		// Frees the ids and empties the changed list, so the first read below meets no conflicts
		// and its dump shows only its own changes.
		UnloadAll();
		if (g_pDmElementFramework)
			g_pDmElementFramework->FlushChanges();
		ReadAndDump(dir + "/graph.dmx", CR_DELETE_NEW, "binary file ids");
		// Read again over the elements in memory: every id is taken, so each mode meets its conflicts.
		ReadAndDump(dir + "/graph.dmx", CR_DELETE_NEW, "binary again, keep old");
		ReadAndDump(dir + "/graph_text.dmx", CR_DELETE_OLD, "keyvalues2 over it, delete old");
		UnloadAll();
		ReadAndDump(dir + "/graph.dmx", CR_FORCE_COPY, "binary fresh ids");
		// Edits after a read, undo on in the undo pass: values, renames, removals and new attributes.
		if (bUndo)
			g_pDataModel->PushUndo("edit", "edit");
		g_pDataModel->PushNotificationScope("edit", 3, 0);
		// The loop edits attributes and names but makes or destroys no element, so the walk by
		// handle is not disturbed. It also visits the root, which was built without "index",
		// "flag" or "tag", so the calls meet missing attributes too.
		for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
			 h = g_pDataModel->NextAllocatedElement(h))
		{
			CDmElement* p = g_pDataModel->GetElement(h);
			if (!p)
				continue;
			p->SetValue<int>("index", p->GetValue<int>("index") + 1);
			p->SetValue<float>("added", 1.5f);
			p->RemoveAttribute("flag");
			p->RenameAttribute("tag", "label");
			p->SetName("renamed");
		}
		g_pDataModel->PopNotificationScope(false);
		if (bUndo)
			g_pDataModel->PopUndo();
		DumpModel("edited", false);
		if (bUndo)
		{
			g_pDataModel->Undo();
			DumpModel("edit undone", false);
			g_pDataModel->ClearUndo();
		}
		UnloadAll();
		if (g_pDmElementFramework)
			g_pDmElementFramework->FlushChanges();
		// These totals run on from pass to pass; the notify counts stay 0 until pass 2, and the
		// names stay empty until pass 3.
		std::printf("notify calls %d flags %d created %s\n", notify.m_nCalls, notify.m_nFlags,
			created.m_Names.c_str());
	}
	// Both listeners are locals that the model holds by pointer, so they are taken out before they
	// go out of scope.
	g_pDataModel->RemoveNotifyListener(&notify);
	g_pDataModel->RemoveFactoryListener(nullptr, &created);
	return 0;
}
