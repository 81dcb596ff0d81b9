// What each instruction code does. Typed arithmetic reads and writes registers by size: an operand whose register
// does not hold a value of the size the code works on is not touched, so no stored definition can make an
// instruction read or write outside its register. Integer arithmetic wraps; nothing here traps.
#include <pulse_runtime_lib/pulseinterpreter.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulsearray.h>
#include <pulse_runtime_lib/pulsebreakpoints.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulseinstruction.h>
#include <pulse_runtime_lib/pulsesystem.h>

namespace
{
using Code = PulseInstructionCode_t;

// A register's storage when its kind is `size` bytes wide; write access clears its detached bit.
#define PULSE_HOT_INLINE inline __attribute__((always_inline))

// Null means the register can't serve as an operand of this size, and the typed forms below check
// each pointer they fetch before using it. The detached bit is cleared just when storage was
// granted, so a refused register keeps its state.
PULSE_HOT_INLINE uint8* SizedRegister(PulseExecFrame& frame, int32 reg, int32 size, bool write)
{
	uint8* storage = frame.SizedRegister(reg, size, write);
	if (storage && write)
		frame.ClearDetachedChecked(reg);
	return storage;
}

// A register's storage when it is of exactly that kind.
void* KindRegister(PulseExecFrame& frame, int32 reg, int32 kind, bool write)
{
	// Asks for the kind and not the width, because callers cast the result to a C++ object such as
	// CUtlString or an array block pointer. Another value of the same width would be misread as
	// that object.
	const CPulse_RegisterInfo* info = frame.GetRegisterInfo(reg);
	if (!info || !info->m_Type.IsType(kind))
		return nullptr;
	if (write)
		frame.SetDetached(reg, false);
	// The offset table is indexed by the raw register number, so this line depends on the lookup
	// above having found the register.
	return frame.GetRegisterBlock() + frame.m_pChunk->m_RegisterOffsets[reg].m_Value;
}

// Register storage is plain bytes, so values go in and out through memcpy: reading through a cast
// pointer would break the aliasing and alignment rules. With a fixed size this compiles to a
// simple move.
template <class T>
PULSE_HOT_INLINE T Load(const uint8* p)
{
	T value;
	std::memcpy(&value, p, sizeof(T));
	return value;
}
template <class T>
PULSE_HOT_INLINE void Store(uint8* p, const T& value)
{
	std::memcpy(p, &value, sizeof(T));
}

struct Vec_t
{
	float m_v[4];
};

// ---- operand forms ----

// R0 = op(R1, R2) over values of sizes A, B into a result of size R.
template <class TA, class TB, class TR, class Op>
PULSE_HOT_INLINE void Binary(PulseExecFrame& frame, const PGDInstruction_t& in, Op op)
{
	// The three sizes are checked separately, so a comparison can take two int32 operands and give
	// a bool. Both operands are loaded before the result is stored, which lets R0 be the same
	// register as R1 or R2. If one lookup fails, nothing is stored.
	uint8* r0 = SizedRegister(frame, in.m_nReg0, int32(sizeof(TR)), true);
	const uint8* r1 = SizedRegister(frame, in.m_nReg1, int32(sizeof(TA)), false);
	const uint8* r2 = SizedRegister(frame, in.m_nReg2, int32(sizeof(TB)), false);
	if (r0 && r1 && r2)
		Store<TR>(r0, op(Load<TA>(r1), Load<TB>(r2)));
}

template <class T, class Op>
PULSE_HOT_INLINE void Unary(PulseExecFrame& frame, const PGDInstruction_t& in, Op op)
{
	uint8* r0 = SizedRegister(frame, in.m_nReg0, int32(sizeof(T)), true);
	const uint8* r1 = SizedRegister(frame, in.m_nReg1, int32(sizeof(T)), false);
	if (r0 && r1)
		Store<T>(r0, op(Load<T>(r1)));
}

// Per-component over N floats (one operand may be a single float: Scale).
template <int N, class Op>
PULSE_HOT_INLINE void VectorBinary(PulseExecFrame& frame, const PGDInstruction_t& in, Op op)
{
	// All three registers must hold N floats, for example 12 bytes for N = 3.
	const int32 size = N * int32(sizeof(float));
	uint8* r0 = SizedRegister(frame, in.m_nReg0, size, true);
	const uint8* r1 = SizedRegister(frame, in.m_nReg1, size, false);
	const uint8* r2 = SizedRegister(frame, in.m_nReg2, size, false);
	if (!r0 || !r1 || !r2)
		return;
	// The operands are copied out and the result is built aside, so writing R0 cannot disturb a
	// component still to be read when R0 is also R1 or R2.
	float a[N], b[N], out[N];
	std::memcpy(a, r1, sizeof(a));
	std::memcpy(b, r2, sizeof(b));
	for (int i = 0; i < N; ++i)
		out[i] = op(a[i], b[i]);
	std::memcpy(r0, out, sizeof(out));
}

// Negates by flipping the IEEE sign bit of each component and not by subtracting from zero: 0 - 0
// would give +0, while the flip gives -0. For example 2.5f is 0x40200000 and becomes 0xC0200000. N
// = 1 serves the single float.
template <int N>
PULSE_HOT_INLINE void VectorNegate(PulseExecFrame& frame, const PGDInstruction_t& in)
{
	const int32 size = N * int32(sizeof(uint32));
	uint8* r0 = SizedRegister(frame, in.m_nReg0, size, true);
	const uint8* r1 = SizedRegister(frame, in.m_nReg1, size, false);
	if (!r0 || !r1)
		return;
	uint32 bits[N];
	std::memcpy(bits, r1, sizeof(bits));
	for (uint32& word : bits)
		word ^= 0x80000000u;
	std::memcpy(r0, bits, sizeof(bits));
}

// Multiplies the vector in R1 by the single float in R2, or by its reciprocal when inverse is set.
// The operand order is fixed: a scalar in R1 fails the size check and R0 is not written.
template <int N>
PULSE_HOT_INLINE void VectorScale(PulseExecFrame& frame, const PGDInstruction_t& in, bool inverse)
{
	const int32 size = N * int32(sizeof(float));
	uint8* r0 = SizedRegister(frame, in.m_nReg0, size, true);
	const uint8* r1 = SizedRegister(frame, in.m_nReg1, size, false);
	const uint8* r2 = SizedRegister(frame, in.m_nReg2, int32(sizeof(float)), false);
	if (!r0 || !r1 || !r2)
		return;
	float v[N];
	std::memcpy(v, r1, sizeof(v));
	float s = Load<float>(r2);
	// One division, then N multiplications: (2, 4) over 4 turns s into 0.25 and gives (0.5, 1).
	// The last bit may differ from dividing each component. A zero divisor makes s infinite, and
	// unlike DIV_FLOAT this gives no warning.
	if (inverse)
		s = 1.0f / s;
	for (float& c : v)
		c *= s;
	std::memcpy(r0, v, sizeof(v));
}

// Equality of vectors with a fixed tolerance of 0.001 per component, which doesn't grow with the
// values as it does in FloatsNear. 1000 and 1000.5 differ here, though FloatsNear takes them as
// equal.
template <int N>
bool VectorsNear(const uint8* a, const uint8* b)
{
	float x[N], y[N];
	std::memcpy(x, a, sizeof(x));
	std::memcpy(y, b, sizeof(y));
	// The test is written as "not within" so that a NaN difference, for which <= is false, counts
	// as not near. Turning it into a plain > would make NaN equal to everything.
	for (int i = 0; i < N; ++i)
		if (!(std::fabs(x[i] - y[i]) <= 0.001f))
			return false;
	return true;
}

// R0 (bool) = the comparison of two registers of the same size.
template <int Size, class Test>
PULSE_HOT_INLINE void Compare(PulseExecFrame& frame, const PGDInstruction_t& in, bool negate, Test test)
{
	// The test always answers "equal", and negate turns that into the NE form, so each EQ/NE pair
	// shares one test and gives exactly opposite answers. R0 must be one byte wide, and it is not
	// written when an operand is missing.
	uint8* r0 = SizedRegister(frame, in.m_nReg0, 1, true);
	const uint8* r1 = SizedRegister(frame, in.m_nReg1, Size, false);
	const uint8* r2 = SizedRegister(frame, in.m_nReg2, Size, false);
	if (r0 && r1 && r2)
		Store<bool>(r0, test(r1, r2) != negate);
}

// Like Compare, but the test also gets the type of each operand register, since whether a handle
// is valid depends on its type and not on its bits alone. The types are dereferenced only after
// both operands were found.
template <class Test>
void CompareWithType(PulseExecFrame& frame, const PGDInstruction_t& in, int32 size, bool negate, Test test)
{
	uint8* r0 = SizedRegister(frame, in.m_nReg0, 1, true);
	const uint8* r1 = SizedRegister(frame, in.m_nReg1, size, false);
	const uint8* r2 = SizedRegister(frame, in.m_nReg2, size, false);
	if (r0 && r1 && r2)
		Store<bool>(r0, test(r1, r2, *frame.GetRegisterType(in.m_nReg1), *frame.GetRegisterType(in.m_nReg2)) != negate);
}

bool FloatsNear(float a, float b)
{
	// The tolerance is relative to the larger magnitude but never below 0.001. For 5000 and 5004
	// the scale is 5004 and the tolerance about 5.004, so they are equal; for 0 and 0.0009 the
	// scale stays 1 and they are equal too. NaN is equal to nothing, as the final <= is false for
	// it.
	const float scale = std::fmax(1.0f, std::fmax(std::fabs(a), std::fabs(b)));
	return std::fabs(a - b) <= 0.001f * scale;
}

// Integer arithmetic wraps: computed unsigned, where overflow is defined.
constexpr auto WrapAdd = [](int32 a, int32 b) { return int32(uint32(a) + uint32(b)); };
// NEGATE_INT is this with 0 on the left, so negating -2147483648 gives -2147483648 again and
// doesn't overflow.
constexpr auto WrapSub = [](int32 a, int32 b) { return int32(uint32(a) - uint32(b)); };
// The low 32 bits of the product are kept: 65536 * 65536 is 2^32 and gives 0.
constexpr auto WrapMul = [](int32 a, int32 b) { return int32(uint32(a) * uint32(b)); };

// ---- typed stores ----

// Stores a value of a known type into a register: copied when the types are the same, converted when they
// convert, otherwise the register is left as it is.
bool StoreTyped(PulseExecFrame& frame, int32 reg, const CPulseValueFullType& type, const void* value)
{
	void* storage = frame.GetRegister(reg);
	const CPulseValueFullType* regType = frame.GetRegisterType(reg);
	if (!storage || !regType || !value)
		return false;
	frame.SetDetached(reg, false);
	// With the same type the register's own type does the copy, so types that own memory go
	// through their copy operation and not through a byte copy.
	if (CPulseValueFullType::Matches(regType, &type))
	{
		regType->CopyValue(value, storage);
		return true;
	}
	// The types are asked first, then the value itself is converted. The result of the conversion
	// is passed on, so false covers both a pair of types that never converts and a value that
	// could not be converted.
	return type.CanConvertTo(*regType) && type.ConvertValue(value, *regType, storage);
}

const char* TypeText(const CPulseValueFullType& type, CBufferString& out)
{
	return type.GetTypeName(out);
}

// Marks the value in a register as no longer needed. The SET_VAR case looks ahead for this
// instruction to decide whether it may move the value out of the register.
void DetachRegister(CPulseExecCursor* cursor, PulseExecFrame& frame, int32 reg)
{
	void* storage = frame.GetRegister(reg);
	if (!storage)
		return;
	frame.SetDetached(reg, true);
	// With a debugger attached the value is left in place behind the bit, so that it can still be
	// inspected.
	if (cursor->GetCursorInstance()->HasDebugListener())
		return;
	const CPulseValueFullType* type = frame.GetRegisterType(reg);
	// Destroying releases what the value owns, such as the memory of a text. It must be followed
	// at once by constructing a fresh value, because later instructions assign to the register as
	// to a live object, and the frame expects one in it.
	type->DestroyValue(storage);
	type->ConstructValue(storage);
}

// ---- variables ----

// The value of R0 when it has exactly the variable's type (a different type would be read at the wrong size).
const void* VariableOperand(PulseExecFrame& frame, const CPulseGraphDef* graph, const PGDInstruction_t& in,
	const char* what)
{
	const CPulseValueFullType* varType = graph->GetVariableType(in.m_nVar);
	const CPulseValueFullType* regType = frame.GetRegisterType(in.m_nReg0);
	// An unknown variable or register gives null without a warning; only a real difference of
	// types is reported below. Both callers take null as "write nothing".
	if (!varType || !regType)
		return nullptr;
	if (!CPulseValueFullType::Matches(varType, regType))
	{
		// Both names go into one message, so each needs a buffer of its own.
		CBufferString a, b;
		ReportPulseWarning("%s: register R%d (%s) does not hold a value of variable %d (%s)", what,
			in.m_nReg0.m_Value, regType->GetTypeName(a), in.m_nVar.m_Value, varType->GetTypeName(b));
		return nullptr;
	}
	return frame.GetRegister(in.m_nReg0);
}

void GetVariable(CPulseExecCursor* cursor, PulseExecFrame& frame, const CPulseGraphDef* graph,
	const PGDInstruction_t& in, bool detach)
{
	IPulseCursorInstance* instance = cursor->GetCursorInstance();
	// This points at the variable's own value and not at a copy, which is why the fallback below
	// reads it before the variable is detached.
	const void* storage = instance->GetVariableStorage(in.m_nVar);
	const CPulseValueFullType* type = graph->GetVariableType(in.m_nVar);
	if (!storage || !type)
	{
		ReportPulseWarning("GetVar: variable %d has no storage in this instance", in.m_nVar.m_Value);
		return;
	}
	if (detach)
	{
		// Moved rather than copied, so that a text taken out, grown and stored back is not copied whole each time.
		void* reg = frame.GetRegister(in.m_nReg0);
		const CPulseValueFullType* regType = frame.GetRegisterType(in.m_nReg0);
		// Moving needs exactly the same type on both sides, because the register takes over the
		// variable's value as it stands. Any other pairing goes on to the converting store below.
		if (reg && regType && CPulseValueFullType::Matches(regType, type))
		{
			frame.SetDetached(in.m_nReg0, false);
			instance->DetachVariableInto(in.m_nVar, reg);
			return;
		}
	}
	// The order matters for a detaching read that could not be moved: the value is first copied or
	// converted into the register, and only then is the variable detached.
	StoreTyped(frame, in.m_nReg0, *type, storage);
	if (detach)
		instance->DetachVariable(in.m_nVar);
}

// Whether the instruction after the active one detaches the register: a value stored from it may then be moved.
// A debugger keeps detached values for inspection, so with one attached nothing is moved.
bool NextDetaches(CPulseExecCursor* cursor, const PulseExecFrame& frame, int32 reg)
{
	const CPulse_Chunk* chunk = frame.m_pChunk;
	// RunCursor advances only after an instruction has finished, so the frame still points at the
	// active one here. With SET_VAR of R3 at index 7, a DETACH_REGISTER of R3 at index 8 allows
	// the move; the same instruction on R4, or at index 9, does not.
	const int32 next = frame.m_nInstruction + 1;
	if (!chunk || next <= 0 || next >= chunk->m_Instructions.Count())
		return false;
	const PGDInstruction_t& in = chunk->m_Instructions[next];
	return in.m_nCode == Code::DETACH_REGISTER && in.m_nReg0.m_Value == reg &&
		!cursor->GetCursorInstance()->HasDebugListener();
}

// Writes a variable and tells the Pulse system its value before and after. Both SET_VAR_OBSERVABLE
// and blackboard writes end here, the latter with another instance as target.
void SetVariableObservable(CPulseExecCursor* cursor, IPulseCursorInstance* target, PulseRuntimeVarIndex_t var,
	const void* value)
{
	CPulseVariant previous, current;
	// The old value has to be read before the write. The new one is read back from the target and
	// not taken from the argument, so the notification carries what the variable really holds
	// afterwards.
	target->ReadVariable(var, previous);
	target->WriteVariable(var, value, cursor);
	target->ReadVariable(var, current);
	// Without a Pulse system the write still takes place, only nobody is told. The two value
	// pointers belong to local variants and are gone once this function returns.
	if (g_pPulseSystem)
	{
		const PulseSymbol_t clock = cursor->GetClockName();
		g_pPulseSystem->NotifyObservableVariableChanged(clock.Get() ? clock.Get() : "", target->GetBaseGraphInstance(),
			var.m_Value, previous.GetData(), current.GetData());
	}
}

// ---- blackboards ----

const char* NodeNameText(const CPulse_BlackboardReference& ref)
{
	// Never null, as the result is printed with %s and used for lookup by name.
	return ref.m_NodeName.IsValid() ? ref.m_NodeName.Get() : "";
}

// Reads a blackboard variable through its storage, found by node ID and name, and copies or
// converts it into R0. Each failed lookup past the reference itself warns and leaves R0 as it was.
void ReadBlackboard(CPulseExecCursor* cursor, PulseExecFrame& frame, const CPulseGraphDef* graph,
	const PGDInstruction_t& in)
{
	const CPulse_BlackboardReference* ref = graph->GetBlackboardReference(in.m_nBlackboardReferenceIdx);
	if (!ref)
		return;
	const char* board = ref->m_BlackboardResource.Get() ? ref->m_BlackboardResource.Get() : "";
	IPulseGameBlackboard* blackboard = cursor->GetCursorInstance()->FindGameBlackboard(ref->m_BlackboardResource);
	if (!blackboard)
	{
		ReportPulseWarning("%s - Could not find blackboard instance for %s", "PInstruction_t<41>::Run", board);
		return;
	}
	const CPulseValueFullType* type = nullptr;
	void* value = nullptr;
	if (!blackboard->FindBlackboardVariable(ref->m_nNodeID, NodeNameText(*ref), &type, &value) || !type || !value)
	{
		ReportPulseWarning("%s - Could not find blackboard reference %s: %u (%s)", "PInstruction_t<41>::Run", board,
			uint32(ref->m_nNodeID.m_Value), NodeNameText(*ref));
		return;
	}
	void* r0 = frame.GetRegister(in.m_nReg0);
	const CPulseValueFullType* regType = frame.GetRegisterType(in.m_nReg0);
	// r0 is tested first, and regType is dereferenced only behind that test, here and in the
	// branch below.
	if (r0 && *type == *regType)
	{
		frame.SetDetached(in.m_nReg0, false);
		regType->CopyValue(value, r0);
		return;
	}
	// Compatibility is judged on the value and not just on its type, so the same variable may be
	// readable into this register at one time and not at another. The detached bit is cleared only
	// once the conversion has worked.
	if (r0 && type->IsValueCompatibleWith(value, *regType) && type->ConvertValue(value, *regType, r0))
	{
		frame.SetDetached(in.m_nReg0, false);
		return;
	}
	ReportPulseWarning("%s - Blackboard reference %s: %u (%s) type mismatches", "PInstruction_t<41>::Run", board,
		uint32(ref->m_nNodeID.m_Value), NodeNameText(*ref));
}

// Writes R0 to a blackboard variable. Unlike the read it goes through the graph instance behind
// the blackboard, so that the write runs as a normal variable write of that instance, including
// the notification for observable variables.
void WriteBlackboard(CPulseExecCursor* cursor, PulseExecFrame& frame, const CPulseGraphDef* graph,
	const PGDInstruction_t& in)
{
	const CPulse_BlackboardReference* ref = graph->GetBlackboardReference(in.m_nBlackboardReferenceIdx);
	if (!ref)
		return;
	const char* board = ref->m_BlackboardResource.Get() ? ref->m_BlackboardResource.Get() : "";
	IPulseGameBlackboard* blackboard = cursor->GetCursorInstance()->FindGameBlackboard(ref->m_BlackboardResource);
	if (!blackboard)
	{
		ReportPulseWarning("%s - Could not find blackboard instance for %s", "PInstruction_t<42>::Run", board);
		return;
	}
	// From here on the variable index and its type belong to the blackboard's graph and not to the
	// graph being run. Mixing the two would address an unrelated variable.
	IPulseCursorInstance* target = blackboard->GetBlackboardGraphInstance();
	const CPulseGraphDef* targetGraph = target ? target->GetGraphDef() : nullptr;
	if (!targetGraph)
		return;
	// The node ID is tried first and the name is the fallback; a negative index means not found.
	// Only when both fail is the reference reported as missing.
	PulseRuntimeVarIndex_t var = targetGraph->FindVariableByEditorNodeID(ref->m_nNodeID);
	if (var.m_Value < 0)
		var = targetGraph->FindVariableByName(NodeNameText(*ref));
	if (var.m_Value < 0)
	{
		ReportPulseWarning("%s - Could not find blackboard reference %s: %u (%s)", "PInstruction_t<42>::Run", board,
			uint32(ref->m_nNodeID.m_Value), NodeNameText(*ref));
		return;
	}
	const CPulseValueFullType* varType = targetGraph->GetVariableType(var);
	const CPulseValueFullType* regType = frame.GetRegisterType(in.m_nReg0);
	const void* value = frame.GetRegister(in.m_nReg0);
	// The types must be equal, as the write hands over the raw register value. The read above
	// converts where it can; a write never does.
	if (!varType || !regType || !value || !(*varType == *regType))
	{
		ReportPulseWarning("%s - Blackboard reference %s: %u (%s) type mismatches", "PInstruction_t<42>::Run", board,
			uint32(ref->m_nNodeID.m_Value), NodeNameText(*ref));
		return;
	}
	if (targetGraph->IsVariableObservable(var))
		SetVariableObservable(cursor, target, var, value);
	else
		target->WriteVariable(var, value, cursor);
}

// The longest text a join may make (bytes, without the terminator).
constexpr int64 kMaxJoinedTextBytes = int64(64) << 20;

// Typed forms over texts, handles and arrays: kept apart so the numeric forms stay lean.
__attribute__((noinline)) void ExecuteTypedObjects(PulseExecFrame& frame, const PGDInstruction_t& in)
{
	// ExecuteTyped forwards only the codes it lists, so a new case here must be listed there as
	// well or it is never reached.
	switch (in.m_nCode)
	{
	case Code::ADD_STRING:
	{
		auto* r0 = static_cast<CUtlString*>(KindRegister(frame, in.m_nReg0, PVAL_STRING, true));
		const auto* r1 = static_cast<const CUtlString*>(KindRegister(frame, in.m_nReg1, PVAL_STRING, false));
		const auto* r2 = static_cast<const CUtlString*>(KindRegister(frame, in.m_nReg2, PVAL_STRING, false));
		if (!r0 || !r1 || !r2)
			return;
		// A graph that joins a text to itself doubles it per instruction: past the bound the piece is left off, so
		// one run cannot ask for gigabytes.
		const int64 joinedBytes = int64(r1->Length()) + int64(r2->Length());
		// The lengths were widened to 64 bits before adding, so the sum cannot overflow. The bound
		// is 67108864 bytes: a text of 40 MiB joined to itself would need 80 MiB, so R0 ends up
		// with just the 40 MiB of R1.
		if (joinedBytes > kMaxJoinedTextBytes)
		{
			ReportPulseWarning("ADD_STRING: the joined text would be %lld bytes long, more than the %lld a text may "
							   "hold; the second text is left off",
				static_cast<long long>(joinedBytes), static_cast<long long>(kMaxJoinedTextBytes));
			// When R0 is R1 it already holds the first text, and there is nothing to copy.
			if (r0 != r1)
				*r0 = *r1;
			return;
		}
		// A text grown in its own register (R0 = R0 + piece) is appended in place, so a graph that builds a text
		// piece by piece does not copy it whole per piece. Otherwise R0 may still be R2: join aside, then move in.
		if (r0 == r1)
		{
			r0->Append(r2->Get());
			return;
		}
		// If R0 is R2, assigning R1 to R0 first would destroy the piece before it is appended;
		// building the result in a local keeps both operands whole until the end.
		CUtlString joined(r1->Get());
		joined.Append(r2->Get());
		*r0 = std::move(joined);
		return;
	}

	case Code::EQ_STRING:
	case Code::NE_STRING:
	{
		uint8* r0 = SizedRegister(frame, in.m_nReg0, 1, true);
		const auto* r1 = static_cast<const CUtlString*>(KindRegister(frame, in.m_nReg1, PVAL_STRING, false));
		const auto* r2 = static_cast<const CUtlString*>(KindRegister(frame, in.m_nReg2, PVAL_STRING, false));
		// The comparison is byte by byte and so case-sensitive. Comparing the outcome with "is
		// this NE" flips it for NE_STRING.
		if (r0 && r1 && r2)
			Store<bool>(r0, (std::strcmp(r1->Get(), r2->Get()) == 0) != (in.m_nCode == Code::NE_STRING));
		return;
	}
	case Code::EQ_ENTITY_NAME:
	case Code::NE_ENTITY_NAME:
	case Code::EQ_SCHEMA_ENUM:
	case Code::NE_SCHEMA_ENUM:
		// Names and enum values are compared as eight raw bytes, with no text lookup, so two
		// values are equal only when their stored form is identical.
		Compare<8>(frame, in, in.m_nCode == Code::NE_ENTITY_NAME || in.m_nCode == Code::NE_SCHEMA_ENUM,
			[](const uint8* a, const uint8* b) { return std::memcmp(a, b, 8) == 0; });
		return;
	case Code::EQ_EHANDLE:
	case Code::NE_EHANDLE:
	case Code::EQ_OPAQUE_HANDLE:
	case Code::NE_OPAQUE_HANDLE:
	case Code::EQ_TEST_HANDLE:
	case Code::NE_TEST_HANDLE:
	{
		const bool negate =
			in.m_nCode == Code::NE_EHANDLE || in.m_nCode == Code::NE_OPAQUE_HANDLE || in.m_nCode == Code::NE_TEST_HANDLE;
		CompareWithType(frame, in, 4, negate,
			[](const uint8* a, const uint8* b, const CPulseValueFullType& ta, const CPulseValueFullType& tb) {
				const uint32 x = Load<uint32>(a), y = Load<uint32>(b);
				// Identical bits are equal whatever they refer to, so the validity checks below
				// run only for handles that differ.
				if (x == y)
					return true;
				// Each handle is judged by the type of its own register, since the two sides may
				// be of different kinds. A kind without a check of its own counts as valid unless
				// all its bits are set.
				auto valid = [](uint32 handle, const CPulseValueFullType& type) {
					switch (type.GetType())
					{
					case PVAL_EHANDLE: return IsEntityHandleValid(handle, type);
					case PVAL_OPAQUE_HANDLE: return IsOpaqueHandleValid(handle, type);
					case PVAL_TEST_HANDLE: return IsTestHandleValid(handle, type);
					default: return handle != 0xFFFFFFFFu;
					}
				};
				// Two different handles are still equal when neither is valid: a stale handle
				// equals 0xFFFFFFFF if its check rejects it. When at least one is valid, different
				// bits mean not equal.
				return !valid(x, ta) && !valid(y, tb);
			});
		return;
	}
	case Code::EQ_PANEL_HANDLE:
	case Code::NE_PANEL_HANDLE:
		// The same rule as for the 4-byte handles, on 8 bytes: equal bits, or both sides invalid.
		CompareWithType(frame, in, 8, in.m_nCode == Code::NE_PANEL_HANDLE,
			[](const uint8* a, const uint8* b, const CPulseValueFullType& ta, const CPulseValueFullType& tb) {
				const uint64 x = Load<uint64>(a), y = Load<uint64>(b);
				return x == y || (!IsPanelHandleValid(x, ta) && !IsPanelHandleValid(y, tb));
			});
		return;
	case Code::EQ_ARRAY:
	case Code::NE_ARRAY:
	{
		uint8* r0 = SizedRegister(frame, in.m_nReg0, 1, true);
		// An array register holds a pointer to its block, so what comes back is the address of
		// that pointer.
		auto* r1 = static_cast<CPulseArrayBlock* const*>(KindRegister(frame, in.m_nReg1, PVAL_ARRAY, false));
		auto* r2 = static_cast<CPulseArrayBlock* const*>(KindRegister(frame, in.m_nReg2, PVAL_ARRAY, false));
		if (!r0 || !r1 || !r2)
			return;
		// Arrays of different element types are never equal: their blocks are laid out by different element sizes.
		const CPulseValueFullType* type1 = frame.GetRegisterType(in.m_nReg1);
		// The type check must stay on the left: ArraysEqual gets only the first register's type
		// and would walk the second block with it.
		const bool equal =
			CPulseValueFullType::Matches(type1, frame.GetRegisterType(in.m_nReg2)) && ArraysEqual(r1, r2, *type1);
		Store<bool>(r0, equal != (in.m_nCode == Code::NE_ARRAY));
		return;
	}
	default: return;
	}
}

// Runs one typed form on the active frame. It touches only registers, never the cursor or the
// instruction index, so RunCursor can call it directly and then advance. Codes whose operands have
// the same layout share one case.
PULSE_HOT_INLINE void ExecuteTyped(PulseExecFrame& frame, const PGDInstruction_t& in)
{
	switch (in.m_nCode)
	{
	case Code::ADD_STRING:
	case Code::EQ_STRING:
	case Code::NE_STRING:
	case Code::EQ_ENTITY_NAME:
	case Code::NE_ENTITY_NAME:
	case Code::EQ_SCHEMA_ENUM:
	case Code::NE_SCHEMA_ENUM:
	case Code::EQ_EHANDLE:
	case Code::NE_EHANDLE:
	case Code::EQ_OPAQUE_HANDLE:
	case Code::NE_OPAQUE_HANDLE:
	case Code::EQ_TEST_HANDLE:
	case Code::NE_TEST_HANDLE:
	case Code::EQ_PANEL_HANDLE:
	case Code::NE_PANEL_HANDLE:
	case Code::EQ_ARRAY:
	case Code::NE_ARRAY: ExecuteTypedObjects(frame, in); return;
	case Code::NEGATE_INT: Unary<int32>(frame, in, [](int32 a) { return WrapSub(0, a); }); return;
	case Code::NEGATE_FLOAT: VectorNegate<1>(frame, in); return;
	case Code::NEGATE_VEC2: VectorNegate<2>(frame, in); return;
	case Code::NEGATE_VEC3: VectorNegate<3>(frame, in); return;
	case Code::NEGATE_VEC4: VectorNegate<4>(frame, in); return;

	case Code::ADD_INT: Binary<int32, int32, int32>(frame, in, WrapAdd); return;
	// A game time is a float here, so sums of times and plain floats use the same addition.
	case Code::ADD_FLOAT:
	case Code::ADD_GAMETIME_FLOAT:
	case Code::ADD_FLOAT_GAMETIME: Binary<float, float, float>(frame, in, [](float a, float b) { return a + b; }); return;
	case Code::ADD_VEC2: VectorBinary<2>(frame, in, [](float a, float b) { return a + b; }); return;
	case Code::ADD_VEC3:
	case Code::ADD_VEC3WS_VEC3:
	case Code::ADD_VEC3_VEC3WS: VectorBinary<3>(frame, in, [](float a, float b) { return a + b; }); return;
	case Code::ADD_VEC4: VectorBinary<4>(frame, in, [](float a, float b) { return a + b; }); return;
	case Code::SUB_INT: Binary<int32, int32, int32>(frame, in, WrapSub); return;
	case Code::SUB_FLOAT:
	case Code::SUB_GAMETIME_FLOAT:
	case Code::SUB_GAMETIME: Binary<float, float, float>(frame, in, [](float a, float b) { return a - b; }); return;
	case Code::SUB_VEC2: VectorBinary<2>(frame, in, [](float a, float b) { return a - b; }); return;
	case Code::SUB_VEC3:
	case Code::SUB_VEC3WS_VEC3:
	case Code::SUB_VEC3WS_VEC3WS: VectorBinary<3>(frame, in, [](float a, float b) { return a - b; }); return;
	case Code::SUB_VEC4: VectorBinary<4>(frame, in, [](float a, float b) { return a - b; }); return;

	case Code::MUL_INT: Binary<int32, int32, int32>(frame, in, WrapMul); return;
	case Code::MUL_FLOAT: Binary<float, float, float>(frame, in, [](float a, float b) { return a * b; }); return;
	case Code::DIV_FLOAT:
		Binary<float, float, float>(frame, in, [](float a, float b) {
			// The warning doesn't stop the division: a non-zero value over zero gives an infinity
			// and 0 / 0 gives NaN, and that is what R0 receives.
			if (b == 0.0f)
				ReportPulseWarning("Divide by zero!");
			return a / b;
		});
		return;
	case Code::MOD_INT:
		Binary<int32, int32, int32>(frame, in, [](int32 a, int32 b) {
			// By zero: warn and store 0. The one pair whose quotient overflows has the remainder 0.
			if (b == 0)
			{
				ReportPulseWarning("Divide by zero!");
				return 0;
			}
			// The remainder by -1 is 0 for every value. Answering it here keeps -2147483648 % -1
			// away from the operator, where it is undefined and traps on some processors.
			if (b == -1)
				return 0;
			// The sign follows the dividend, as usual in C++: -7 and 3 give -1 and not 2.
			return a % b;
		});
		return;
	case Code::MOD_FLOAT:
		Binary<float, float, float>(frame, in, [](float a, float b) {
			if (b == 0.0f)
				ReportPulseWarning("Divide by zero!");
			// As with the float division, the operation goes on after the warning; fmod by zero
			// gives NaN, where the integer form stores 0. The sign follows the dividend: -7.5 and
			// 2 give -1.5.
			return std::fmod(a, b);
		});
		return;

	// The third type is the result, so R0 must be a one-byte register while the operands are four
	// bytes wide.
	case Code::LT_INT: Binary<int32, int32, bool>(frame, in, [](int32 a, int32 b) { return a < b; }); return;
	case Code::LT_FLOAT:
	case Code::LT_GAMETIME: Binary<float, float, bool>(frame, in, [](float a, float b) { return a < b; }); return;
	case Code::LTE_INT: Binary<int32, int32, bool>(frame, in, [](int32 a, int32 b) { return a <= b; }); return;
	case Code::LTE_FLOAT:
	case Code::LTE_GAMETIME: Binary<float, float, bool>(frame, in, [](float a, float b) { return a <= b; }); return;

	case Code::EQ_BOOL:
	case Code::NE_BOOL:
		Compare<1>(frame, in, in.m_nCode == Code::NE_BOOL, [](const uint8* a, const uint8* b) { return *a == *b; });
		return;
	case Code::EQ_INT:
	case Code::NE_INT:
	case Code::EQ_COLOR_RGB:
	case Code::NE_COLOR_RGB:
		// All four bytes take part for colours too, so two colours that differ only in the fourth
		// byte are not equal.
		Compare<4>(frame, in, in.m_nCode == Code::NE_INT || in.m_nCode == Code::NE_COLOR_RGB,
			[](const uint8* a, const uint8* b) { return std::memcmp(a, b, 4) == 0; });
		return;
	case Code::EQ_FLOAT:
	case Code::NE_FLOAT:
		Compare<4>(frame, in, in.m_nCode == Code::NE_FLOAT,
			[](const uint8* a, const uint8* b) { return FloatsNear(Load<float>(a), Load<float>(b)); });
		return;
	case Code::EQ_VEC2:
	// The byte size given to Compare must be four times the component count given to VectorsNear,
	// because VectorsNear reads that many floats without a check of its own.
	case Code::NE_VEC2: Compare<8>(frame, in, in.m_nCode == Code::NE_VEC2, VectorsNear<2>); return;
	case Code::EQ_VEC3:
	case Code::NE_VEC3:
	case Code::EQ_VEC3WS:
	case Code::NE_VEC3WS:
		Compare<12>(frame, in, in.m_nCode == Code::NE_VEC3 || in.m_nCode == Code::NE_VEC3WS, VectorsNear<3>);
		return;
	case Code::EQ_VEC4:
	case Code::NE_VEC4: Compare<16>(frame, in, in.m_nCode == Code::NE_VEC4, VectorsNear<4>); return;
	case Code::EQ_GAMETIME:
	case Code::NE_GAMETIME:
		// Times must be equal exactly, without the tolerance EQ_FLOAT allows. They are compared as
		// floats and not as bytes, so +0 equals -0 and NaN equals nothing.
		Compare<4>(frame, in, in.m_nCode == Code::NE_GAMETIME,
			[](const uint8* a, const uint8* b) { return Load<float>(a) == Load<float>(b); });
		return;

	case Code::SCALE_VEC2: VectorScale<2>(frame, in, false); return;
	case Code::SCALE_VEC3: VectorScale<3>(frame, in, false); return;
	case Code::SCALE_VEC4: VectorScale<4>(frame, in, false); return;
	case Code::SCALE_INV_VEC2: VectorScale<2>(frame, in, true); return;
	case Code::SCALE_INV_VEC3: VectorScale<3>(frame, in, true); return;
	case Code::SCALE_INV_VEC4: VectorScale<4>(frame, in, true); return;

	case Code::ELEMENT_ACCESS_VEC2:
	case Code::ELEMENT_ACCESS_VEC3:
	case Code::ELEMENT_ACCESS_VEC3WS:
	case Code::ELEMENT_ACCESS_VEC4:
	{
		const int32 n = in.m_nCode == Code::ELEMENT_ACCESS_VEC2 ? 2 : in.m_nCode == Code::ELEMENT_ACCESS_VEC4 ? 4 : 3;
		uint8* r0 = SizedRegister(frame, in.m_nReg0, 4, true);
		const uint8* r1 = SizedRegister(frame, in.m_nReg1, n * 4, false);
		const uint8* r2 = SizedRegister(frame, in.m_nReg2, 4, false);
		if (!r0 || !r1 || !r2)
			return;
		// An index out of range is moved to the nearest component without a warning: for a
		// three-component vector 7 becomes 2 and reads at byte 8, and -5 becomes 0. The clamp is
		// what keeps the read inside R1.
		const int32 i = std::clamp(Load<int32>(r2), 0, n - 1);
		Store<float>(r0, Load<float>(r1 + i * 4));
		return;
	}
	case Code::ELEMENT_ACCESS_COLOR_RGB:
	{
		uint8* r0 = SizedRegister(frame, in.m_nReg0, 4, true);
		const uint8* r1 = SizedRegister(frame, in.m_nReg1, 4, false);
		const uint8* r2 = SizedRegister(frame, in.m_nReg2, 4, false);
		if (!r0 || !r1 || !r2)
			return;
		// Only the first three bytes can be reached; an index of 3 gives the third one.
		const int32 i = std::clamp(Load<int32>(r2), 0, 2);
		// The byte is widened unsigned, so the result is an integer from 0 to 255.
		Store<int32>(r0, int32(r1[i]));
		return;
	}
	default: return;
	}
}
} // namespace

// Tells RunCursor whether the instance must be asked again if it is poisoned. A wrong true costs
// one extra check, while a wrong false lets the loop run on in a poisoned instance.
bool PulseInstructionMayCallOut(PulseInstructionCode_t code)
{
	// Codes past the serialized ones are the typed forms and GET_CONST_INLINE_STORAGE, which work
	// on the frame and on stored constants.
	if (code > Code::LAST_SERIALIZED_CODE)
		return false;
	switch (code)
	{
	case Code::INVALID:
	case Code::NOP:
	case Code::JUMP:
	case Code::JUMP_COND:
	case Code::GET_CONST:
	case Code::DETACH_REGISTER:
	case Code::COPY:
	case Code::NOT:
	case Code::AND:
	case Code::OR:
	case Code::LAST_SERIALIZED_CODE: return false;
	// An unlisted code counts as calling out, so a new instruction is handled cautiously until it
	// is added above.
	default: return true;
	}
}

// Runs one instruction on the cursor's active frame. Control flow is changed through the frame's
// instruction index or through calls on the cursor, and RunCursor advances afterwards unless the
// advance flag was cleared. Missing operands mostly make an instruction do nothing.
void ExecutePulseInstruction(CPulseExecCursor* cursor, const CPulseGraphDef* graph, const PGDInstruction_t& in)
{
	PulseExecFrame& frame = cursor->GetActiveFrame();
	const int32 code = int32(in.m_nCode);
	// Both ends are excluded: the typed forms lie strictly between these two codes. RunCursor
	// tests the same range before it gets here, so the two tests must agree.
	if (code > int32(Code::LAST_SERIALIZED_CODE) && code < int32(Code::GET_CONST_INLINE_STORAGE))
	{
		ExecuteTyped(frame, in);
		return;
	}
	IPulseCursorInstance* instance = cursor->GetCursorInstance();
	switch (in.m_nCode)
	{
	case Code::IMMEDIATE_HALT: cursor->CompleteCursor(PulseCursorExecResult_t::Succeeded); return;
	case Code::RETURN_VOID: cursor->EndFlow(); return;
	case Code::RETURN_VALUE:
		// The value has to be stored before EndFlow, which ends the flow that the register belongs
		// to.
		if (const CPulseValueFullType* type = frame.GetRegisterType(in.m_nReg0))
			frame.m_ReturnValue.SetValue(*type, frame.GetRegister(in.m_nReg0));
		cursor->EndFlow();
		return;
	case Code::JUMP:
		// A jump inside the active chunk keeps the frame: only the instruction changes.
		frame.m_nInstruction = in.m_nDestInstruction;
		// Without this the loop would add one to the destination, and a jump to 12 would run 13.
		cursor->ClearAdvance();
		return;
	case Code::JUMP_COND:
		// A register that is not one byte wide counts as false, so the run goes on with the next
		// instruction. RunCursor has its own copy of this case, and a change here must be made
		// there too.
		if (const uint8* r0 = SizedRegister(frame, in.m_nReg0, 1, false); r0 && *r0)
		{
			frame.m_nInstruction = in.m_nDestInstruction;
			cursor->ClearAdvance();
		}
		return;
	// A leap enters the chunk at instruction 0 and passes -1 where PULSE_CALL_SYNC passes its call
	// info index.
	case Code::CHUNK_LEAP: cursor->Jump(in.m_nChunk, 0, -1); return;
	case Code::CHUNK_LEAP_COND:
		if (const uint8* r0 = SizedRegister(frame, in.m_nReg0, 1, false); r0 && *r0)
			cursor->Jump(in.m_nChunk, 0, -1);
		return;
	case Code::PULSE_CALL_SYNC: cursor->Jump(in.m_nChunk, in.m_nDestInstruction, in.m_nCallInfoIndex); return;
	case Code::PULSE_CALL_ASYNC_FIRE: cursor->FireAsync(in.m_nCallInfoIndex, in.m_nChunk, in.m_nDestInstruction); return;
	case Code::CELL_INVOKE:
	{
		const CPulse_InvokeBinding* binding = graph->GetInvokeBinding(in.m_nInvokeBindingIndex);
		CPulseCell_Base* cell = binding ? graph->GetCell(binding->m_nCellIndex) : nullptr;
		// A cell call without a binding or a cell fails the whole cursor, whereas a library call
		// without a binding is skipped and the run goes on.
		if (!cell)
		{
			cursor->CompleteCursor(PulseCursorExecResult_t::Failed);
			return;
		}
		cursor->Invoke(*binding, cell);
		return;
	}
	case Code::LIBRARY_INVOKE:
		if (const CPulse_InvokeBinding* binding = graph->GetInvokeBinding(in.m_nInvokeBindingIndex))
			cursor->Invoke(*binding, nullptr);
		return;
	case Code::SET_VAR:
		if (const void* value = VariableOperand(frame, graph, in, "SetVar"))
		{
			// When the next instruction throws the register away, the variable may take the value
			// over and a long text need not be copied. The register is fetched again because the
			// write from a discarded value needs it writable.
			if (NextDetaches(cursor, frame, in.m_nReg0))
				instance->WriteVariableFromDiscarded(in.m_nVar, frame.GetRegister(in.m_nReg0), cursor);
			else
				instance->WriteVariable(in.m_nVar, value, cursor);
		}
		return;
	case Code::GET_VAR: GetVariable(cursor, frame, graph, in, false); return;
	case Code::GET_VAR_DETACH: GetVariable(cursor, frame, graph, in, true); return;
	case Code::DETACH_REGISTER: DetachRegister(cursor, frame, in.m_nReg0); return;
	case Code::SET_VAR_ARRAY_ELEMENT_1D:
	{
		const uint8* r2 = SizedRegister(frame, in.m_nReg2, 4, true);
		const CPulseValueFullType* varType = graph->GetVariableType(in.m_nVar);
		const CPulseValueFullType* regType = frame.GetRegisterType(in.m_nReg0);
		// The value must have exactly the array's element type; there is no conversion, and a
		// mismatch leaves the variable unchanged without a warning.
		if (!r2 || !varType || !regType || !varType->IsType(PVAL_ARRAY) ||
			!CPulseValueFullType::Matches(varType->GetElementType(), regType))
			return;
		instance->WriteVariableArrayElement(in.m_nVar, frame.GetRegister(in.m_nReg0), Load<int32>(r2), cursor);
		return;
	}
	case Code::SET_VAR_OBSERVABLE:
		if (const void* value = VariableOperand(frame, graph, in, "SetVar"))
			SetVariableObservable(cursor, instance, in.m_nVar, value);
		return;
	case Code::GET_CONST:
	{
		const CPulse_Constant* constant = graph->GetConstant(in.m_nConstIdx);
		const void* value = nullptr;
		// For this code the instruction's storage holds a pointer to the constant's value and not
		// the value itself. The bytes are copied out to form the pointer, and a null one stores
		// nothing.
		std::memcpy(&value, in.m_ConstantStorage, sizeof(value));
		if (constant && value)
			StoreTyped(frame, in.m_nReg0, constant->m_Type, value);
		return;
	}
	case Code::GET_CONST_INLINE_STORAGE:
		if (const CPulse_Constant* constant = graph->GetConstant(in.m_nConstIdx))
		{
			int32 size = 0, alignment = 1;
			constant->m_Type.GetStorageSize(&size, &alignment);
			// Here the value lies in the instruction itself, so the constant's type must fit that
			// storage; a larger one is skipped, as reading it would run past the end.
			if (size <= int32(sizeof(in.m_ConstantStorage)))
				StoreTyped(frame, in.m_nReg0, constant->m_Type, in.m_ConstantStorage);
		}
		return;
	case Code::GET_ARRAY_ELEMENT:
	{
		const CPulseValueFullType* arrayType = frame.GetRegisterType(in.m_nReg1);
		auto* holder = static_cast<CPulseArrayBlock* const*>(KindRegister(frame, in.m_nReg1, PVAL_ARRAY, false));
		const uint8* r2 = SizedRegister(frame, in.m_nReg2, 4, false);
		if (!r2)
			return;
		const int32 index = Load<int32>(r2);
		// The checks run left to right: arrayType is dereferenced only once the holder was found,
		// and the index is tested against that holder. On failure R0 keeps its earlier value.
		if (!holder || !arrayType->GetElementType() || !CPulseArrayBlock::IsValidIndex(holder, index))
		{
			ReportPulseWarning("Bad array index %d (array has %d elements)", index,
				holder ? CPulseArrayBlock::Count(holder) : 0);
			return;
		}
		// The element size is the stride used to find the element, so it must come from the
		// array's own element type and not from R0, whose type may differ and be converted to.
		int32 size = 0, alignment = 1;
		arrayType->GetElementType()->GetStorageSize(&size, &alignment);
		StoreTyped(frame, in.m_nReg0, *arrayType->GetElementType(), CPulseArrayBlock::GetElement(holder, index, size));
		return;
	}
	case Code::GET_DOMAIN_VALUE:
	{
		const CPulse_DomainValue* record = graph->GetDomainValue(in.m_nDomainValueIdx);
		void* storage = record ? instance->GetDomainValueStorage(*record) : nullptr;
		if (!storage)
			return;
		// Resolved on demand: the storage belongs to the instance, so a value that is still valid
		// is used again, and one that has become invalid is looked up anew.
		if (!record->m_RequiredRuntimeType.IsValueValid(storage))
			instance->ResolveDomainValue(*record, storage);
		StoreTyped(frame, in.m_nReg0, record->m_RequiredRuntimeType, storage);
		return;
	}
	case Code::COPY:
	{
		void* r0 = frame.GetRegister(in.m_nReg0);
		const void* r1 = frame.GetRegister(in.m_nReg1);
		if (!r0)
			return;
		frame.SetDetached(in.m_nReg0, false);
		const CPulseValueFullType* t0 = frame.GetRegisterType(in.m_nReg0);
		const CPulseValueFullType* t1 = frame.GetRegisterType(in.m_nReg1);
		// Copies only between registers of the same type. Conversion has its own instruction,
		// CONVERT_VALUE.
		if (r1 && CPulseValueFullType::Matches(t0, t1))
			t0->CopyValue(r1, r0);
		return;
	}
	case Code::NOT: Unary<bool>(frame, in, [](bool a) { return !a; }); return;
	case Code::AND:
	case Code::OR:
	{
		uint8* r0 = SizedRegister(frame, in.m_nReg0, 1, true);
		const uint8* r1 = SizedRegister(frame, in.m_nReg1, 1, true);
		const uint8* r2 = SizedRegister(frame, in.m_nReg2, 1, true);
		// Both operands are registers that were computed earlier, so nothing is skipped by the
		// short circuit. The result is always 0 or 1.
		if (r0 && r1 && r2)
			*r0 = in.m_nCode == Code::AND ? uint8(*r1 && *r2) : uint8(*r1 || *r2);
		return;
	}
	case Code::CONVERT_VALUE:
	{
		void* r0 = frame.GetRegister(in.m_nReg0);
		const void* r1 = frame.GetRegister(in.m_nReg1);
		if (!r0 || !r1)
			return;
		const CPulseValueFullType* t0 = frame.GetRegisterType(in.m_nReg0);
		const CPulseValueFullType* t1 = frame.GetRegisterType(in.m_nReg1);
		// Decided by the types first and then by the conversion. When either refuses, R0 keeps its
		// value and its detached bit, and no warning is given.
		if (t1->CanConvertTo(*t0) && t1->ConvertValue(r1, *t0, r0))
			frame.SetDetached(in.m_nReg0, false);
		return;
	}
	case Code::REINTERPRET_INSTANCE:
	{
		void* r0 = frame.GetRegister(in.m_nReg0);
		const void* r1 = frame.GetRegister(in.m_nReg1);
		if (!r0 || !r1)
			return;
		const CPulseValueFullType* t0 = frame.GetRegisterType(in.m_nReg0);
		const CPulseValueFullType* t1 = frame.GetRegisterType(in.m_nReg1);
		// Unlike CONVERT_VALUE this asks whether the value at hand fits the wanted type, so the
		// outcome can change from run to run with the same registers.
		if (t1->IsValueCompatibleWith(r1, *t0) && t1->ConvertValue(r1, *t0, r0))
		{
			frame.SetDetached(in.m_nReg0, false);
			return;
		}
		// The declared type of R1 may be wider than what it holds now, so the runtime type is
		// worked out for the message to show why the value did not fit.
		CPulseValueFullType actual;
		t1->GetRuntimeType(actual, r1);
		CBufferString a, b, c;
		ReportPulseWarning("Cannot reinterpret instance (actual: %s) from (original) %s to (desired) %s",
			TypeText(actual, a), TypeText(*t1, b), TypeText(*t0, c));
		return;
	}
	case Code::GET_BLACKBOARD_REFERENCE: ReadBlackboard(cursor, frame, graph, in); return;
	case Code::SET_BLACKBOARD_REFERENCE: WriteBlackboard(cursor, frame, graph, in); return;
	default: return;
	}
}

namespace
{
// Runs in progress on this thread, each inside the one before.
thread_local int32 t_nNestedRuns = 0;

// Counts a run for as long as the object lives, so the count goes down again on every way out of
// RunCursor. Copying is deleted because a copy would lower the count without having raised it.
struct CNestedRunScope
{
	CNestedRunScope() { ++t_nNestedRuns; }
	~CNestedRunScope() { --t_nNestedRuns; }
	CNestedRunScope(const CNestedRunScope&) = delete;
	CNestedRunScope& operator=(const CNestedRunScope&) = delete;
};
} // namespace

// The run loop lives beside the instructions so that their dispatch is compiled into it.
void CPulseExecCursor::RunCursor(PulseRuntimeChunkIndex_t chunk, int32 instruction, PulseCursorRunArgs* args)
{
	// Nothing has begun at this point, so the cursor is left as it is and no listener or system is
	// told.
	if (chunk.m_Value == -1 || !IsReady())
		return;
	if (!m_pHostInterfaces)
		FillHostInterfaces();
	// A graph whose fired cursors lead back to the cell that fires them nests runs without end, with or without a
	// Pulse system to judge cursor creation: past the nesting bound the run is refused as run-away.
	if (t_nNestedRuns >= kMaxNestedRuns)
	{
		m_pInstance->OnRunawayCursorCreation(this, t_nNestedRuns);
		CompleteCursor(PulseCursorExecResult_t::Failed);
		return;
	}
	void* systemState = nullptr;
	if (g_pPulseSystem)
	{
		const int32 answer = g_pPulseSystem->BeginCursorRun(this, &systemState);
		// Any answer other than 0 refuses the run. This path returns before the running flag is
		// set and doesn't call EndCursorRun.
		if (answer != 0)
		{
			m_pInstance->OnRunawayCursorCreation(this, answer);
			CompleteCursor(PulseCursorExecResult_t::Failed);
			return;
		}
	}
	m_nFlags |= kFlagRunning;
	// Declared after the refusals, so only runs that really start are counted. Runs started by
	// instructions in the loop below see the raised count.
	const CNestedRunScope nested;
	const CPulseGraphDef* graph = GetGraphDef();
	// An unknown chunk is passed on as null; the first turn of the loop reports it and fails the
	// cursor.
	m_ActiveFrame.SetUp(chunk, instruction, graph ? graph->GetChunk(chunk) : nullptr);
	// The arguments go in after SetUp, because they are written into the registers of the frame it
	// has just prepared.
	if (args && args->m_pArgs && args->m_pRegisterMap)
		WriteArgumentsToRegisters(m_ActiveFrame, args->m_pRegisterMap->m_Outparams, args->m_pArgs);

	// Worked out once per run: with neither a system nor a listener at the start, the step calls
	// stay off until the run ends.
	const bool debugging = g_pPulseSystem != nullptr || m_pInstance->HasDebugListener();
	// The instance is poisoned only by code that runs outside this loop's own arithmetic: the Pulse system and the
	// debugger (asked before every instruction while present) and whatever an instruction calls out to. So it is
	// asked before the first instruction, and again after any instruction that may have called out.
	bool askPoisoned = true;
	for (int32 executed = 1;; ++executed)
	{
		// Counting starts at 1, so exactly kMaxInstructionsPerRun instructions may run. With a
		// limit of 3, the fourth turn stops the cursor before its instruction is executed.
		if (executed > kMaxInstructionsPerRun)
		{
			m_pInstance->OnInfiniteLoop(this, executed);
			CompleteCursor(PulseCursorExecResult_t::Failed);
			break;
		}
		if ((askPoisoned || debugging) && m_pInstance->IsPoisoned())
		{
			CompleteCursor(PulseCursorExecResult_t::Failed);
			break;
		}
		// Remembered before the debugger is called, so that the check after it can tell whether
		// the cursor was moved.
		const CPulse_Chunk* active = m_ActiveFrame.m_pChunk;
		const int32 index = m_ActiveFrame.m_nInstruction;
		// Outflows, resume points and saved frames come from cells and stored data the definition check
		// never saw: a place that does not exist ends the cursor rather than reading past its chunk.
		if (!active || index < 0 || index >= active->m_Instructions.Count())
		{
			ReportPulseWarning("Cursor %d cannot continue at C%d:I%d: the graph has no such chunk or instruction",
				m_nCursorID.m_Value, m_ActiveFrame.m_nChunkIndex.m_Value, index);
			CompleteCursor(PulseCursorExecResult_t::Failed);
			break;
		}
		bool execute = true;
		if (debugging)
		{
			// The depth is needed besides chunk and index: a recursive call or a return can land
			// on the same instruction of the same chunk in another frame.
			const int32 depth = m_FrameStack.Count();
			PulseOnInstructionStep(this, active, index);
			// A stop answered with "end the flow" moved the cursor: the instruction is not executed.
			execute = IsReady() && m_ActiveFrame.m_pChunk == active && m_ActiveFrame.m_nInstruction == index &&
				m_FrameStack.Count() == depth && (m_nFlags & kFlagAdvance);
		}
		if (execute)
		{
			// The typed forms and local jumps are the bulk of a run: they are dispatched here directly.
			const PGDInstruction_t& instruction = active->m_Instructions[index];
			// Copied before the instruction runs, as it is needed afterwards to decide on the
			// poison check.
			const Code code = instruction.m_nCode;
			if (code > Code::LAST_SERIALIZED_CODE && code < Code::GET_CONST_INLINE_STORAGE)
				ExecuteTyped(m_ActiveFrame, instruction);
			else if (code == Code::JUMP_COND)
			{
				// The same steps as the JUMP_COND case in ExecutePulseInstruction, kept here to
				// save the call.
				if (const uint8* r0 = SizedRegister(m_ActiveFrame, instruction.m_nReg0, 1, false); r0 && *r0)
				{
					m_ActiveFrame.m_nInstruction = instruction.m_nDestInstruction;
					ClearAdvance();
				}
			}
			else
			{
				ExecutePulseInstruction(this, graph, instruction);
				// Only this branch changes the flag. After a call-out it stays true through any
				// typed forms and conditional jumps that follow, which costs extra checks but
				// misses none.
				askPoisoned = PulseInstructionMayCallOut(code);
			}
		}
		// Checked before the loop can end, so that a warning or data breakpoint raised by the
		// cursor's last instruction is still handled.
		if (m_nPendingWarningNode != -1 || m_nPendingDataBreakpointNode != -1)
			PulseCheckAfterInstruction(this);
		// Leaves before the advance, so a cursor that is no longer ready keeps its instruction
		// index as the last instruction left it.
		if (!IsReady())
			break;
		if (m_nFlags & kFlagAdvance)
			++m_ActiveFrame.m_nInstruction;
		// Set again on every turn, so a cleared flag holds for one step only. A JUMP at 4 to 9
		// clears it, the index stays 9, and after instruction 9 the run goes on to 10.
		m_nFlags |= kFlagAdvance;
	}

	// Every break in the loop comes through here, so a failed run also hands out whatever return
	// value the frame holds by then.
	if (args && args->m_pReturnValue)
		*args->m_pReturnValue = m_ActiveFrame.m_ReturnValue;
	if (IPulseDebugListener* listener = m_pInstance->GetDebugListener())
		listener->OnCursorRunEnded(this);
	m_nFlags &= uint8(~kFlagRunning);
	// Closes the run that BeginCursorRun accepted and hands back the state it gave out. Early
	// returns must not be added inside the loop, as they would skip this and leave the running
	// flag set.
	if (g_pPulseSystem)
		g_pPulseSystem->EndCursorRun(this, systemState);
}
