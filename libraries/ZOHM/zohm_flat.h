/* The flat record interface of the ZOHM schemas: what the generated headers
 * zohm_s.h, zohm_r.h and zohm_mc_s.h share. Plain C; the three headers can be
 * included together.
 *
 * A flat record is a tree of plain structures made with the generated allocators.
 * An absent child or unset string holds the address of its schema's marker
 * (zohm_<schema>_nullTarget), never a null pointer. Every structure, list and
 * string of a record is a heap block of its own; writing a record releases it.
 *
 * Every schema's functions are thin wrappers that hand the schema's description
 * (zohm_flat_schema) to the one packer, unpacker and stream code below.
 *
 * An error the interface cannot recover from (an unreadable or mismatched template,
 * an overflowing buffer, a short read or write, an XDR failure, a control token in
 * the input) throws zohm::FlatRecordError, declared below for C++: its text is the
 * interface's message and its status the exit status 9 that a program ending on it
 * returns. The C sources of the interface are compiled with -fexceptions, and so
 * must be a caller's C code between the interface and the C++ frame that catches it;
 * a program written in C alone cannot catch it, and ends as on any uncaught exception.
 * Whatever the error leaves half made is released first: a half-read record, a
 * half-built matching tree, a record being written, a stream being opened (whose
 * file is closed). A stream that a read or write failed on can only be closed. */
#ifndef ZOHM_FLAT_H
#define ZOHM_FLAT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The integer boolean of the XDR library (0 false, anything else true). */
typedef int32_t bool_t;
/* A NUL-terminated string in a heap block of its own, or the schema's marker. */
typedef char* string_t;

/* An XDR (RFC 4506) coder over one memory buffer. */
typedef struct zohm_xdr {
  unsigned char* base; /* the buffer */
  size_t size;         /* its bytes */
  size_t position;     /* next byte read or written */
  size_t end;          /* reads stop here: the end of the record in the buffer */
} zohm_xdr_t;

#define MAX_POPLIST_LENGTH 99

struct zohm_flat_schema;

/* A node of the matching tree: one element of the file's template that stands in
 * the compiled template at the same place. */
typedef struct popNode_s {
  void* (*unpacker)(zohm_xdr_t* xdrs, struct popNode_s* pop); /* reads this tag's block */
  int inParent;      /* position among the compiled parent's child tags */
  int popListLength; /* entries in use in popList */
  struct popNode_s* popList[MAX_POPLIST_LENGTH]; /* the file's child lines; null: skip */
  const struct zohm_flat_schema* schema;
  int tag; /* index of the tag in the schema's description; -1 for the record */
} popNode;

/* One open stream of any schema. */
typedef struct zohm_iostream {
  FILE* fd;         /* the file; the standard output or input without a name */
  int iomode;       /* -91 input, -92 output */
  int lerrno;       /* system error number when packing failed */
  char* filename;   /* own copy of the name; "" for a standard stream */
  zohm_xdr_t* xdrs; /* set up afresh over iobuffer by every read and write */
  popNode* popTop;  /* input: root of the matching tree; output: null */
  char* iobuffer;   /* room for one record, length word included */
  int iobuffer_size;
} zohm_iostream_t;

/* ------------------------------------------------------- schema descriptions */

typedef enum {
  ZOHM_FLAT_INT,
  ZOHM_FLAT_FLOAT,
  ZOHM_FLAT_BOOLEAN,
  ZOHM_FLAT_STRING,
  ZOHM_FLAT_PARTICLE
} zohm_flat_type;

typedef struct {
  zohm_flat_type type;
  size_t offset;
} zohm_flat_attribute;

/* One tag of a schema; its child pointers follow each other from first_child. */
typedef struct {
  const char* tag;
  int repeated;        /* held as a list structure */
  size_t element_size; /* the element structure */
  size_t list_header;  /* offset of `in` in the list structure */
  int attribute_count;
  const zohm_flat_attribute* attributes;
  int child_count;
  const int* children; /* tag indices, in the compiled template's order */
  size_t first_child;
} zohm_flat_tag;

typedef struct zohm_flat_schema {
  const char* name; /* "s", "r", "mc_s" */
  const char* document;
  int tag_count;
  const zohm_flat_tag* tags;
  int root_child_count;
  const int* root_children;
  size_t record_size;
  int32_t* null_target;
  int32_t* buffersize;
  int32_t* stringsize;
  int32_t* headersize;
} zohm_flat_schema;

/* The one implementation behind every schema's functions. */
void* zohm_flat_make(const zohm_flat_schema* schema, int tag, int count);
void* zohm_flat_make_record(const zohm_flat_schema* schema);
zohm_iostream_t* zohm_flat_init(const zohm_flat_schema* schema, const char* filename);
zohm_iostream_t* zohm_flat_open(const zohm_flat_schema* schema, const char* filename);
void* zohm_flat_read(const zohm_flat_schema* schema, zohm_iostream_t* stream);
int zohm_flat_skip(const zohm_flat_schema* schema, zohm_iostream_t* stream, int count);
int zohm_flat_flush(const zohm_flat_schema* schema, void* record, zohm_iostream_t* stream);
void zohm_flat_close(zohm_iostream_t* stream);
/* Releases a record and everything below it, whatever its size. */
void zohm_flat_free(const zohm_flat_schema* schema, void* record);

#ifdef __cplusplus
}

#include <stdexcept>
#include <string>

namespace zohm {

/// What every fatal condition of the flat record interface throws: `what()` is the interface's
/// message, verbatim, and `status()` the exit status of a program that ends on it. Nothing
/// prints the message before it is thrown: whoever catches it prints it, once.
class FlatRecordError : public std::runtime_error {
 public:
  FlatRecordError(const std::string& message, int status)
      : std::runtime_error(message), status_(status) {}
  ~FlatRecordError() override;
  int status() const noexcept { return status_; }

 private:
  int status_;
};

}  // namespace zohm
#endif

#endif /* ZOHM_FLAT_H */
