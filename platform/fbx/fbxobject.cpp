/*
 * Gives an object its manager, scene, name and id at construction, and passes its destruction to
 * the manager that owns it.
 */
#include "platform/fbx/fbxobject.h"

#include "platform/fbx/fbxmanager.h"

namespace fbxsdk {

FbxObject::FbxObject(FbxManager& manager, FbxScene* scene, const char* name)
    : manager_(&manager), scene_(scene), name_(name ? name : ""), id_(manager.NextObjectId()) {}

FbxObject::~FbxObject() = default;

void FbxObject::Destroy() { manager_->DestroyObject(this); }

// Does nothing here; classes that hold pointers to other objects override it.
void FbxObject::Forget(const FbxObject&) {}

}  // namespace fbxsdk
