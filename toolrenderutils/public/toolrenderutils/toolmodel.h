// Models as the tools see them without a GPU: access to loaded model data (toolrenderutils/modellib/model.h),
// per-instance override data (toolrenderutils/toolmodelinstance/modeloverridedata.h) and the tool model instance
// (toolrenderutils/toolmodelinstance/).
#pragma once

#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>
#include <toolrenderutils/toolmodelinstance/modeloverridedata.h>
#include <toolrenderutils/toolservices.h>

class CRenderAttributeBlock;
class CToolRenderContext;
class CHitTestContext;
class IHitTestable;
struct matrix3x4_t;

// The draw call's material resource name, or null when the model is missing or (mesh, draw call) is out of range.
const char* GetDrawCallMaterial(const CModel* model, int32 mesh, int32 drawCall);
// The number of material groups of a model (0 without one).
int32 GetModelDataCount(const CModel* model);
// The loaded data of a model resource through the installed resource system; null while it is not loaded.
const CModel* GetLoadedModel(ToolResourceHandle_t handle);


