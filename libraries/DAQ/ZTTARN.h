#ifndef DAQ_ZTTARN_H
#define DAQ_ZTTARN_H

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

/// Reader of raw-format files: hands out one event (one top-level bank) per
/// `read`, in host byte order, loading a new block from the file whenever the
/// current one is used up. It converts byte order by walking the bank and
/// segment headers of each event; everything else about the event is left to
/// the bank tree and the decoders.
///
/// Failures come back as false, with `err_code` and the text in `err_mess`; the
/// reader never throws and never prints while reading. An event is handed out
/// only when every structure in it was converted: any malformed length or
/// refused content type, at any depth, refuses the whole event, and the next
/// `read` continues with the following one. The conversion walks with an
/// explicit stack bounded by the event's words, so no nesting can exhaust the
/// call stack. Not safe for concurrent use.
class ZTTARN {
 public:
  enum ERRORCODE_t {
    ZTTARN_OK = 0,
    ZTTARN_EOF,
    ZTTARN_FILE_TRUNCATED,
    ZTTARN_EVENT_BIGGER_THAN_BLOCK,
    ZTTARN_BAD_BLOCK_HEADER,
    ZTTARN_BLOCKSIZE_GREATER_THAN_LIMIT,
    ZTTARN_MEMORY_ALLOCATION_ERROR,
    ZTTARN_NO_EVENTS_IN_BUFFER,
    ZTTARN_USER_BUFFER_TOO_SMALL,
    ZTTARN_BANK_TRUNCATED,
    ZTTARN_UNKNOWN_BANK_TYPE
  };

  /// Opens the file; `is_open` tells whether that worked (no exception).
  explicit ZTTARN(std::string filename);
  virtual ~ZTTARN();
  ZTTARN(const ZTTARN&) = delete;
  ZTTARN& operator=(const ZTTARN&) = delete;

  /// One whole event into `user_buff` (capacity `user_buff_len` words), its
  /// length word first, every word in host byte order. After
  /// ZTTARN_USER_BUFFER_TOO_SMALL a buffer of `last_event_len` words gets the same event.
  bool read(uint32_t* user_buff, uint32_t user_buff_len);
  /// Loads the next block; true when a block with events is loaded.
  bool ReadBlock();

  /// Convert the one structure at `inbuff` (file byte order) into `outbuff`,
  /// using at most `len` words; the words handled, 0 when it was refused.
  uint32_t swap_bank(uint32_t* outbuff, uint32_t* inbuff, uint32_t len);
  uint32_t swap_segment(uint32_t* outbuff, uint32_t* inbuff, uint32_t len);
  uint32_t swap_tagsegment(uint32_t* outbuff, uint32_t* inbuff, uint32_t len);

  /// Byte-reverse `count` elements from `in` to `out` (which may be the same place).
  static void swap_block(const uint16_t* in, uint32_t count, uint16_t* out);
  static void swap_block(const uint32_t* in, uint32_t count, uint32_t* out);
  static void swap_block(const uint64_t* in, uint64_t count, uint64_t* out);

  /// "0x" and eight lower-case hexadecimal digits.
  static std::string HexStr(uint32_t value);

  /// The current block header, and the counters, on standard output.
  void PrintTARNBlockHeader();
  void PrintStats();

  std::string filename;
  std::ifstream ifs;
  bool is_open = false;
  uint32_t* buff = nullptr;       ///< the current block, header included (owned)
  uint32_t* next = nullptr;       ///< the next event in `buff`; null while no block is loaded
  uint32_t* buff_end = nullptr;   ///< one past the block's last valid word
  uint32_t buff_size = 1024;      ///< capacity of `buff`, words
  uint32_t buff_len = 0;          ///< valid words in `buff`
  uint32_t buff_limit = 5000000;  ///< longest block accepted, words
  bool swap_needed = false;
  uint32_t* bh = nullptr;       ///< the current block header, host order
  uint32_t last_event_len = 0;  ///< words of the event last looked at, length word included
  std::stringstream err_mess;
  uint32_t err_code = ZTTARN_OK;
  uint64_t Nblocks = 0;
  uint64_t block_index = 0;  ///< the block last read or tried, counted from 1 in the file
  uint64_t Nevents = 0;
  uint64_t Nerrors = 0;
  uint64_t Nbad_blocks = 0;
  uint64_t Nbad_events = 0;

 protected:
  void ClearErrorMessage();
  void SetErrorMessage(const std::string& msg);

 private:
  enum class Kind { kBank, kSegment, kTagSegment };
  uint32_t SwapStructure(Kind kind, uint32_t* outbuff, const uint32_t* inbuff, uint32_t len);
  /// Records a refused structure: code, text, and one bad event.
  uint32_t Refuse(ERRORCODE_t code, const std::string& text);

  std::unique_ptr<uint32_t[]> block_;  // what `buff` points into
};

#endif
