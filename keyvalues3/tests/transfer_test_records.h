// Records the transfer tests register with the schema registry.
#pragma once

#include <schemasystem/schemaregistration.h>

enum EXferMode
{
	XFER_MODE_OFF = 0,
	XFER_MODE_ON = 1,
	XFER_MODE_AUTO = 7,
};
DECLARE_SCHEMA_ENUM(EXferMode);

class CXferInner
{
public:
	DECLARE_SCHEMA_CLASS(CXferInner);
	int32 m_nCount = 3;
	float m_flScale = 1.5f;
	CUtlString m_Name;
};

class CXferPlain
{
public:
	DECLARE_SCHEMA_CLASS(CXferPlain);
	bool m_bEnabled = false;
	int32 m_nValue = 0;
	CUtlString m_Label;
	EXferMode m_nMode = XFER_MODE_OFF;
	CXferInner m_Inner;
	CUtlVector<CXferInner> m_List;
	CUtlVector<CUtlString> m_Tags;
	float m_Vec[3] = {0.0f, 0.0f, 0.0f};
	uint8 m_nByte = 0;
};

class CXferShape
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CXferShape);
	virtual ~CXferShape() = default;
	virtual int Kind() const = 0;
	int32 m_nId = 0;
};

class CXferCircle : public CXferShape
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CXferCircle);
	int Kind() const override { return 1; }
	float m_flRadius = 1.0f;
};

// A second polymorphic base in front, so the shape part does not start the object.
class CXferTagged
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CXferTagged);
	virtual ~CXferTagged() = default;
	CUtlString m_Tag;
};

class CXferBox : public CXferTagged, public CXferShape
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CXferBox);
	int Kind() const override { return 2; }
	int32 m_nSides[2] = {1, 1};
};

class CXferScene
{
public:
	DECLARE_SCHEMA_CLASS(CXferScene);
	~CXferScene()
	{
		delete m_pMain;
		m_Shapes.PurgeAndDeleteElements();
	}
	CXferShape* m_pMain = nullptr;
	CUtlVector<CXferShape*> m_Shapes;
};

class CXferChain
{
public:
	DECLARE_SCHEMA_CLASS(CXferChain);
	~CXferChain() { delete m_pNext; }
	int32 m_nLevel = 0;
	CXferChain* m_pNext = nullptr;
};

// A polymorphic base whose stored records may name classes this program lacks: they load as CXferStandIn.
class CXferNode
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CXferNode);
	virtual ~CXferNode() = default;
	int32 m_nId = -1;
};

class CXferStandIn : public CXferNode
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CXferStandIn);
};

class CXferLamp : public CXferNode
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CXferLamp);
	float m_flPower = 1.0f;
};

// Aligned past what allocation through a schema binding allows (16 bytes): stored records may still name it.
class alignas(32) CXferWide : public CXferNode
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CXferWide);
	int32 m_nLanes = 8;
};

class CXferNodeList
{
public:
	DECLARE_SCHEMA_CLASS(CXferNodeList);
	~CXferNodeList() { m_Nodes.PurgeAndDeleteElements(); }
	CUtlVector<CXferNode*> m_Nodes;
};
