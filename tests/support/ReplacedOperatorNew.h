/*
 * Sends the throwing and nothrow forms of plain and array new to the includer's allocate, the
 * aligned forms to allocateAligned, plain deletes to std::free and aligned deletes to freeAligned.
 */
#pragma once

// The global operator new and delete that the allocation counter replaces, for its platform
// files: each defines allocate, allocateAligned and freeAligned, then includes this once.

#include <cstdlib>
#include <new>

void* operator new (std::size_t size)                                   { return allocate (size); }
void* operator new[] (std::size_t size)                                 { return allocate (size); }
// The nothrow forms turn anything that allocate throws into a null return, as their noexcept
// requires.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)               { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)             { return allocateAligned (size, a); }

// Plain and sized deletes go straight to std::free and ignore the size, so allocate must return
// memory that free accepts.
void operator delete (void* p) noexcept                                  { std::free (p); }
void operator delete[] (void* p) noexcept                                { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                     { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                   { std::free (p); }
// Aligned deletes go to freeAligned, the counterpart of allocateAligned.
void operator delete (void* p, std::align_val_t) noexcept                { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept              { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
