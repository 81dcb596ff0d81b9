// The importer's element framework: start-up wires the data model, the element framework and the DMX serializers
// so that DMX files read and write, and shut-down runs in reverse order.
#include "elementframework.h"
#include "importtestenv.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelement.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <plinth0/appsystem.h>

#include <cstring>
#include <string>
#include <vector>

namespace Importer = ImporterElementFramework;

namespace
{
// Stands in for the application's interface factory and knows a single name, the file system's.
// For that name the code is 0 and the file system is returned; for another name, or a null one,
// the code is 1 and the result null. Connecting through it shows that start-up needs nothing else
// from the factory.
void* FileSystemOnlyFactory(const char* name, int* returnCode)
{
	// The null test comes first because strcmp must not be handed a null name.
	const bool known = name && std::strcmp(name, FILESYSTEM_INTERFACE_VERSION) == 0;
	if (returnCode)
		*returnCode = known ? 0 : 1;
	return known ? importtest::FileSystem() : nullptr;
}

// Refuses whatever is asked for, so a connect through it finds no file system.
void* EmptyFactory(const char*, int* returnCode)
{
	if (returnCode)
		*returnCode = 1;
	return nullptr;
}

// The log shared by the three recording classes below. It lives as long as the process, so SetUp
// empties it before each test.
std::vector<std::string>& Calls()
{
	static std::vector<std::string> s_Calls;
	return s_Calls;
}

// Each override logs its name before calling the base, so the real work still runs and the log
// holds the order in which calls begin. Connect and Init are not overridden here, which is why the
// expected list has no such entries for the data model.
class CRecordingDataModel final : public CDataModel
{
public:
	void Shutdown() override
	{
		Calls().push_back("datamodel shutdown");
		CDataModel::Shutdown();
	}
	void Disconnect() override
	{
		Calls().push_back("datamodel disconnect");
		CDataModel::Disconnect();
	}
};

class CRecordingFramework final : public CDmElementFramework
{
public:
	void Shutdown() override
	{
		Calls().push_back("framework shutdown");
		CDmElementFramework::Shutdown();
	}
	void Disconnect() override
	{
		Calls().push_back("framework disconnect");
		CDmElementFramework::Disconnect();
	}
};

// Unlike the other two recorders this one logs the start-up calls as well, so the test also sees
// connect come before init.
class CRecordingSerializers final : public CDmSerializers
{
public:
	bool Connect(CreateInterfaceFn factory) override
	{
		Calls().push_back("serializers connect");
		return CDmSerializers::Connect(factory);
	}
	int Init() override
	{
		Calls().push_back("serializers init");
		return CDmSerializers::Init();
	}
	void Shutdown() override
	{
		Calls().push_back("serializers shutdown");
		CDmSerializers::Shutdown();
	}
	void Disconnect() override
	{
		Calls().push_back("serializers disconnect");
		CDmSerializers::Disconnect();
	}
};

class ElementFrameworkTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A fatal failure in SetUp makes GoogleTest skip the test body.
		ASSERT_NE(importtest::FileSystem(), nullptr);
		Calls().clear();
	}
	void TearDown() override
	{
		// An ASSERT leaves a test body early with the framework still connected, and that state
		// would carry over into the next test. ConnectFailsWithoutFileSystem ends connected but
		// never initialised, so the shut-down called here has to accept that state too.
		if (Importer::IsElementFrameworkConnected())
		{
			Importer::ShutdownElementFramework();
			Importer::DisconnectElementFramework();
		}
	}
	importtest::ScratchTree m_Tree;
};
} // namespace

TEST_F(ElementFrameworkTest, StartUpReadsAndWritesDmxInBothEncodings)
{
	ASSERT_TRUE(Importer::ConnectElementFramework(FileSystemOnlyFactory));
	ASSERT_EQ(Importer::InitElementFramework(), INIT_OK);
	ASSERT_TRUE(Importer::StartElementFramework());
	Importer::ConfigureElementFrameworkForImport();
	// None selects the data model's built-in factory in place of the one start-up installed for "DmElement".
	ASSERT_NE(g_pDataModel->GetElementFactory("DmElement"), nullptr);
	EXPECT_NE(g_pDataModel->GetDefaultElementFactory(), nullptr);
	EXPECT_NE(g_pDataModel->GetDefaultElementFactory(), g_pDataModel->GetElementFactory("DmElement")->GetFactory());
	EXPECT_FALSE(g_pDataModel->IsUndoEnabled());
	// The serializers registered their encodings with the data model's file registry.
	ASSERT_NE(g_pDmxFileIO->FindSerializer("binary"), nullptr);
	ASSERT_NE(g_pDmxFileIO->FindSerializer("keyvalues2"), nullptr);

	for (const char* encoding : {"binary", "keyvalues2"})
	{
		const std::string path = m_Tree.Path(std::string("wired_") + encoding + ".dmx");
		CDmElement* root = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "root"));
		ASSERT_NE(root, nullptr);
		root->SetValue<int>("count", 42);
		root->SetValue("label", "imported");
		ASSERT_TRUE(g_pDmxFileIO->SaveToFile(path.c_str(), nullptr, encoding, "dmx", root)) << encoding;
		const std::string bytes = importtest::ReadText(path);
		// rfind with start position 0 can match only at the very beginning, so it gives 0 when the
		// file opens with the header and npos otherwise. The binary file must thus begin with the
		// text "<!-- dmx encoding binary".
		EXPECT_EQ(bytes.rfind(std::string("<!-- dmx encoding ") + encoding, 0), 0u) << bytes.substr(0, 60);

		CDmElement* read = nullptr;
		// The saved root is still alive in the data model, so the file is restored as new elements
		// and the values checked below are those read from disk.
		const DmFileHandle_t file = g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &read, CR_COPY_NEW);
		ASSERT_NE(file, DMFILEID_INVALID) << encoding;
		ASSERT_NE(read, nullptr);
		EXPECT_EQ(read->GetValue<int>("count"), 42) << encoding;
		EXPECT_STREQ(read->GetValue<CUtlSymbolLarge>("label").String(), "imported") << encoding;
		// The restored elements go with their file, so read must not be used after this. The root
		// was made by hand and is destroyed through its own handle.
		g_pDataModel->UnloadFile(file);
		g_pDataModel->DestroyElement(root->GetHandle());
		Importer::FlushElementFrameworkChanges();
	}
}

TEST_F(ElementFrameworkTest, ConnectFailsWithoutFileSystem)
{
	importtest::CapturedLog log;
	EXPECT_FALSE(Importer::ConnectElementFramework(EmptyFactory));
	EXPECT_FALSE(Importer::IsElementFrameworkConnected());
	// A later connect with what the systems need still succeeds.
	EXPECT_TRUE(Importer::ConnectElementFramework(FileSystemOnlyFactory));
}

TEST_F(ElementFrameworkTest, ShutDownAndDisconnectRunInReverseOrder)
{
	// The framework works through these globals, so they are saved here and pointed at the local
	// recorders for the length of the block.
	CDataModel* previousModel = g_pDataModel;
	CDmElementFramework* previousFramework = g_pDmElementFramework;
	CDmSerializers* previousSerializers = g_pDmSerializers;
	{
		CRecordingDataModel dataModel;
		CRecordingFramework framework;
		CRecordingSerializers serializers;
		g_pDataModel = &dataModel;
		g_pDmElementFramework = &framework;
		g_pDmSerializers = &serializers;

		ASSERT_TRUE(Importer::ConnectElementFramework(FileSystemOnlyFactory));
		EXPECT_EQ(Importer::InitElementFramework(), INIT_OK);
		EXPECT_TRUE(Importer::StartElementFramework());
		EXPECT_TRUE(dataModel.HasElementFactory("DmElement"));
		Importer::ShutdownElementFramework();
		Importer::DisconnectElementFramework();
		g_pDmElementFramework = previousFramework;
		g_pDmSerializers = previousSerializers;
	}
	// Put back only after the block, so the global still names dataModel while the three locals
	// are destroyed, last declared first.
	g_pDataModel = previousModel;

	// All three shut-downs come before the first disconnect, and both rounds go serializers,
	// framework, data model. The comparison is exact, so a repeated or additional call fails as
	// well.
	const std::vector<std::string> expected = {
	    "serializers connect",    "serializers init",     "serializers shutdown", "framework shutdown",
	    "datamodel shutdown",     "serializers disconnect", "framework disconnect", "datamodel disconnect"};
	EXPECT_EQ(Calls(), expected);
	EXPECT_FALSE(Importer::IsElementFrameworkConnected());
}

// The movie element classes are reached only through their static registrations: the importer must link them all,
// so that DMX files with movie elements load as typed classes.
TEST_F(ElementFrameworkTest, StartUpInstallsEveryMovieElementClass)
{
	ASSERT_TRUE(Importer::ConnectElementFramework(FileSystemOnlyFactory));
	ASSERT_EQ(Importer::InitElementFramework(), INIT_OK);
	ASSERT_TRUE(Importer::StartElementFramework());
	// The movie classes register on the standard list, each installed under its name.
	int movieTypes = 0;
	for (CDmElementFactoryHelper* p = CDmElementFactoryHelper::GetListHead(1); p; p = p->GetNext())
	{
		const std::string name = p->GetTypeName();
		// The prefix test is case-sensitive: "DmElement" has a capital E and drops out there,
		// while "DmeElement" passes it and has to be excluded by name.
		if (name.rfind("Dme", 0) != 0 || name == "DmeElement")
			continue;
		++movieTypes;
		// Compares the helper itself, not its name: if two helpers shared a name, the look-up
		// could return just one and the other would fail here.
		EXPECT_EQ(g_pDataModel->GetElementFactory(name.c_str()), p) << name;
	}
	// 107 movie element classes and the 45 of the animation logs.
	EXPECT_EQ(movieTypes, 152);
	for (const char* type :
		{"DmeMesh", "DmeVertexData", "DmeChannel", "DmeFilmClip", "DmeRigAimConstraintOperator", "DmeFloatCurveInfo"})
	{
		const CDmElementFactoryHelper* pHelper = g_pDataModel->GetElementFactory(type);
		ASSERT_NE(pHelper, nullptr) << type;
		CDmElement* pElement = g_pDataModel->GetElement(g_pDataModel->CreateElement(type, "typed"));
		ASSERT_NE(pElement, nullptr) << type;
		// Depth 0 means the element is of exactly the class this factory makes. The size check
		// after it rules out a plain CDmElement created under the requested type name.
		EXPECT_EQ(pElement->GetInheritanceDepth(pHelper->GetFactory()->GetTypeSymbol()), 0) << type;
		EXPECT_NE(pElement->GetObjectSize(), static_cast<int>(sizeof(CDmElement))) << type;
		// Some classes make their sub-elements on construction; they go with the element.
		pElement->DestroyElementTree();
	}
}
