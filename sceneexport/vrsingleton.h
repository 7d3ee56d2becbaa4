#pragma once

// Base of the process-wide singletons: one instance of T, created on first use and destroyed at exit.
template <typename T>
class VRSingleton {
public:
  VRSingleton(const VRSingleton&) = delete;
  VRSingleton& operator=(const VRSingleton&) = delete;
  virtual ~VRSingleton() = default;

  static T& GetInstance() {
    static T instance;  // thread-safe initialisation
    return instance;
  }

protected:
  VRSingleton() = default;
};
