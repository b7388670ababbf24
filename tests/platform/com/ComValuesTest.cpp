// The COM and OLE Automation stand-ins: BSTR, VARIANT, byte arrays,
// apartments and the counted smart reference.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/ado.h"
#include "tests/db/FakeAdo.h"

namespace {

TEST(BstrTest, KeepsItsLengthAndEmbeddedNuls) {
  const char16_t text[] = u"ab\0cd";
  BSTR withNul = SysAllocStringLen(text, 5);
  ASSERT_NE(withNul, nullptr);
  EXPECT_EQ(SysStringLen(withNul), 5u);
  EXPECT_EQ(SysStringByteLen(withNul), 10u);
  EXPECT_EQ(std::u16string(withNul, 5), std::u16string(text, 5));
  EXPECT_EQ(withNul[5], 0);

  BSTR upToNul = SysAllocString(text);
  EXPECT_EQ(SysStringLen(upToNul), 2u);
  BSTR zeros = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(std::u16string(zeros, 4), std::u16string(4, u'\0'));

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocStringLen(text, 0xFFFFFFFFu), nullptr);  // no BSTR is that long
  SysFreeString(nullptr);
  SysFreeString(withNul);
  SysFreeString(upToNul);
  SysFreeString(zeros);
}

TEST(VariantTest, CopyIsDeepAndClearReleases) {
  VARIANT text;
  VariantInit(&text);
  V_VT(&text) = VT_BSTR;
  V_BSTR(&text) = SysAllocStringLen(u"x\0y", 3);
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
  EXPECT_NE(V_BSTR(&copy), V_BSTR(&text));
  EXPECT_EQ(VariantClear(&text), S_OK);
  EXPECT_EQ(V_VT(&text), VT_EMPTY);
  EXPECT_EQ(std::u16string(V_BSTR(&copy), SysStringLen(V_BSTR(&copy))), std::u16string(u"x\0y", 3));

  // Copying into a VARIANT releases what it held; an interface gains a reference.
  FakeRecordset object({"c"}, {});
  VARIANT dispatch;
  VariantInit(&dispatch);
  V_VT(&dispatch) = VT_DISPATCH;
  V_DISPATCH(&dispatch) = &object;
  object.AddRef();
  ASSERT_EQ(VariantCopy(&copy, &dispatch), S_OK);
  EXPECT_EQ(object.refs, 2);
  VariantClear(&copy);
  VariantClear(&dispatch);
  EXPECT_EQ(object.refs, 0);

  VARIANT decimal;
  VariantInit(&decimal);
  V_DECIMAL(&decimal).scale = 4;
  V_DECIMAL(&decimal).sign = DECIMAL_NEG;
  V_DECIMAL(&decimal).Hi32 = 1;
  V_DECIMAL(&decimal).Lo64 = 12345;
  V_VT(&decimal) = VT_DECIMAL;
  ASSERT_EQ(VariantCopy(&copy, &decimal), S_OK);
  EXPECT_EQ(V_VT(&copy), VT_DECIMAL);
  EXPECT_EQ(V_DECIMAL(&copy).scale, 4);
  EXPECT_EQ(V_DECIMAL(&copy).sign, DECIMAL_NEG);
  EXPECT_EQ(V_DECIMAL(&copy).Hi32, 1u);
  EXPECT_EQ(V_DECIMAL(&copy).Lo64, 12345u);
}

TEST(VariantTest, UnknownTypeIsRefusedAndLeavesTheTarget) {
  VARIANT odd;
  VariantInit(&odd);
  V_VT(&odd) = 0x0FFF;
  VARIANT target;
  VariantInit(&target);
  V_VT(&target) = VT_I4;
  V_I4(&target) = 5;
  EXPECT_EQ(VariantCopy(&target, &odd), DISP_E_BADVARTYPE);
  EXPECT_EQ(V_VT(&target), VT_I4);
  EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(nullptr, &target), E_INVALIDARG);
}

TEST(SafeArrayTest, ByteVectorLocksBoundsAndCopies) {
  EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 1), nullptr);

  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 4);
  ASSERT_NE(bytes, nullptr);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(bytes, &data), S_OK);
  std::memcpy(data, "\x01\x02\x03\x04", 4);
  EXPECT_EQ(SafeArrayDestroy(bytes), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(bytes), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(bytes), E_UNEXPECTED);
  LONG upper = 0;
  ASSERT_EQ(SafeArrayGetUBound(bytes, 1, &upper), S_OK);
  EXPECT_EQ(upper, 3);
  EXPECT_EQ(SafeArrayGetUBound(bytes, 2, &upper), DISP_E_BADINDEX);

  VARIANT array;
  VariantInit(&array);
  V_VT(&array) = VT_ARRAY | VT_UI1;
  V_ARRAY(&array) = bytes;
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &array), S_OK);
  ASSERT_NE(V_ARRAY(&copy), bytes);
  ASSERT_EQ(VariantClear(&array), S_OK);
  ASSERT_EQ(SafeArrayAccessData(V_ARRAY(&copy), &data), S_OK);
  EXPECT_EQ(std::memcmp(data, "\x01\x02\x03\x04", 4), 0);
  EXPECT_EQ(VariantClear(&copy), DISP_E_ARRAYISLOCKED);
  SafeArrayUnaccessData(V_ARRAY(&copy));
  EXPECT_EQ(VariantClear(&copy), S_OK);

  SAFEARRAY* empty = SafeArrayCreateVector(VT_UI1, 0, 0);
  ASSERT_EQ(SafeArrayGetUBound(empty, 1, &upper), S_OK);
  EXPECT_EQ(upper, -1);
  ASSERT_EQ(SafeArrayAccessData(empty, &data), S_OK);
  EXPECT_NE(data, nullptr);
  SafeArrayUnaccessData(empty);
  SafeArrayDestroy(empty);
}

TEST(ApartmentTest, SecondEntryIsBalancedAndAnotherModeRefused) {
  std::thread fresh([] {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_STA);
    CoUninitialize();
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    CoUninitialize();
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
    CoUninitialize();  // unbalanced: nothing happens
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  });
  fresh.join();
}

TEST(ComPtrTest, CountsReferencesLikeTheWindowsType) {
  FakeRecordset object({"c"}, {});
  {
    _RecordsetPtr first(&object);  // construction from a raw pointer adds one
    EXPECT_EQ(object.refs, 1);
    _RecordsetPtr second;
    second = &object;
    second = &object;  // the same pointer again changes nothing
    EXPECT_EQ(object.refs, 2);
    second = first;
    EXPECT_EQ(object.refs, 2);

    _Recordset* raw = second.Detach();
    EXPECT_FALSE(second);
    EXPECT_EQ(object.refs, 2);
    second.Attach(raw);  // takes the reference over
    EXPECT_EQ(object.refs, 2);

    IUnknownPtr unknown(first);  // asks for the interface
    EXPECT_EQ(object.refs, 3);
    _Recordset** out = &second;  // releases what it held
    EXPECT_EQ(*out, nullptr);
    EXPECT_EQ(object.refs, 2);
  }
  EXPECT_EQ(object.refs, 0);

  _RecordsetPtr empty;
  try {
    empty->MoveFirst();
    ADD_FAILURE() << "no error raised";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_POINTER);
  }
  EXPECT_THROW(empty.Release(), _com_error);
}

TEST(ComPtrTest, CreateInstanceByProgId) {
  FakeClassRegistry::Current().Reset();
  FakeRecordset object({"c"}, {{FakeValue::Int(1)}});
  FakeRecordset* created = &object;
  FakeClassRegistry::Current().recordsets.push_back(created);
  _RecordsetPtr recordset;
  ASSERT_EQ(recordset.CreateInstance("ADODB.Recordset", nullptr, 7), S_OK);
  EXPECT_EQ(recordset.GetInterfacePtr(), created);
  EXPECT_EQ(created->refs, 1);

  // A failed creation leaves the reference null, the old object released.
  EXPECT_EQ(recordset.CreateInstance("ADODB.Nothing", nullptr, 7), CO_E_CLASSSTRING);
  EXPECT_FALSE(recordset);
  EXPECT_EQ(created->refs, 0);
  EXPECT_EQ(recordset.CreateInstance("ADODB.Rec\xE9rdset", nullptr, 7), CO_E_CLASSSTRING);
  EXPECT_EQ(recordset.CreateInstance(static_cast<const char*>(nullptr)), E_INVALIDARG);
  FakeClassRegistry::Current().Reset();
}

}  // namespace
