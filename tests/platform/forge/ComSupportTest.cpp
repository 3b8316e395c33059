// SAFEARRAY and VARIANT: bounds, element kinds and the references interface elements hold.
#include <gtest/gtest.h>

#include "forge/ForgeDocument.h"
#include "forge/Variant.h"
#include "mfc/ComPtr.h"

TEST(SafeArray, NumbersAndBounds) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 1, 3);
    ASSERT_NE(array, nullptr);
    LONG lo = 0, hi = 0;
    SafeArrayGetLBound(array, 1, &lo);
    SafeArrayGetUBound(array, 1, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    for (LONG i = 1; i <= 3; ++i) {
        const LONG value = 10 * i;
        EXPECT_EQ(SafeArrayPutElement(array, &i, &value), S_OK);
    }
    LONG index = 0, value = 0;
    EXPECT_EQ(SafeArrayPutElement(array, &index, &value), DISP_E_BADINDEX);
    index = 4;
    EXPECT_EQ(SafeArrayGetElement(array, &index, &value), DISP_E_BADINDEX);
    index = 2;
    EXPECT_EQ(SafeArrayGetElement(array, &index, &value), S_OK);
    EXPECT_EQ(value, 20);
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &lo), DISP_E_BADINDEX);
    // The data cannot go while it is accessed.
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    EXPECT_EQ(static_cast<LONG*>(data)[2], 30);
    EXPECT_EQ(SafeArrayDestroy(array), E_UNEXPECTED);
    SafeArrayUnaccessData(array);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
}

TEST(SafeArray, InterfaceElementsHoldReferences) {
    CComPtr<CForgeDocument> doc;
    doc.Attach(CForgeDocument::Create());
    IDispatch* object = static_cast<IForgeDoc*>(doc.p());
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_DISPATCH;
    v.parray = SafeArrayCreateVector(VT_DISPATCH, 0, 2);
    LONG i = 0;
    SafeArrayPutElement(v.parray, &i, object);
    i = 1;
    SafeArrayPutElement(v.parray, &i, object);
    EXPECT_EQ(doc->ReferenceCount(), 3u);
    SafeArrayPutElement(v.parray, &i, nullptr);  // replacing drops the old reference
    EXPECT_EQ(doc->ReferenceCount(), 2u);

    VARIANT copy;
    VariantInit(&copy);
    EXPECT_EQ(VariantCopy(&copy, &v), S_OK);
    EXPECT_NE(copy.parray, v.parray);
    EXPECT_EQ(doc->ReferenceCount(), 3u);
    IDispatch* got = nullptr;
    i = 0;
    EXPECT_EQ(SafeArrayGetElement(copy.parray, &i, &got), S_OK);
    EXPECT_EQ(got, object);
    got->Release();
    VariantClear(&copy);
    VariantClear(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(doc->ReferenceCount(), 1u);

    // A variant holding one object.
    VARIANT one;
    VariantInit(&one);
    one.vt = VT_DISPATCH;
    one.pdispVal = object;
    object->AddRef();
    VariantClear(&one);
    EXPECT_EQ(doc->ReferenceCount(), 1u);
}

TEST(ComPtr, MoveAssignmentHandsOverTheReferenceAndReleasesTheOld) {
    CComPtr<CForgeDocument> a, b;
    a.Attach(CForgeDocument::Create());
    b.Attach(CForgeDocument::Create());
    CForgeDocument* second = b.p();
    second->AddRef();  // keep the second alive to see its count drop
    a = std::move(b);  // the first document goes here (the leak checker sees it otherwise)
    EXPECT_EQ(a.p(), second);
    EXPECT_EQ(b.p(), nullptr);
    EXPECT_EQ(second->ReferenceCount(), 2u);  // taken over, not added to
    CComPtr<CForgeDocument>& alias = a;
    a = std::move(alias);  // a move onto itself keeps the reference
    EXPECT_EQ(a.p(), second);
    EXPECT_EQ(second->ReferenceCount(), 2u);
    a.Release();
    EXPECT_EQ(second->ReferenceCount(), 1u);
    second->Release();
}
