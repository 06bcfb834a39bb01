#include <DAQ/ZTTARN.h>
#include <TARN/tarnFormat.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kHeaderBytes = tarn::kBlockHeaderWords * 4;

}  // namespace

ZTTARN::ZTTARN(std::string name) : filename(std::move(name)) {
  ifs.open(filename, std::ios::binary);
  if (!ifs.is_open()) {
    SetErrorMessage("Unable to open TARN file: " + filename);
    buff_size = 0;
    return;
  }
  block_.reset(new uint32_t[buff_size]);
  buff = block_.get();
  next = buff;
  is_open = true;
}

ZTTARN::~ZTTARN() {
  if (ifs.is_open()) ifs.close();
}

void ZTTARN::ClearErrorMessage() {
  err_mess.str("");
  err_mess.clear();
}

void ZTTARN::SetErrorMessage(const std::string& msg) {
  ClearErrorMessage();
  err_mess << msg;
}

std::string ZTTARN::HexStr(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", value);
  return text;
}

bool ZTTARN::ReadBlock() {
  err_code = ZTTARN_OK;
  next = nullptr;
  if (!is_open) {
    SetErrorMessage("Unable to open TARN file: " + filename);
    err_code = ZTTARN_FILE_TRUNCATED;
    return false;
  }

  ++block_index;
  ifs.read(reinterpret_cast<char*>(buff), kHeaderBytes);
  if (ifs.gcount() / 4 != tarn::kBlockHeaderWords) {
    SetErrorMessage("Could not read in 8 word TARN block header!");
    Nerrors++;
    err_code = ZTTARN_FILE_TRUNCATED;
    return false;
  }

  const uint32_t magic = buff[tarn::kBlockMagicWord];
  if (magic == tarn::kMagicSwapped) {
    swap_needed = true;
  } else if (magic == tarn::kMagic) {
    swap_needed = false;
  } else {
    SetErrorMessage("Magic word not valid!: " + HexStr(magic) + "\n");
    Nerrors++;
    Nbad_blocks++;
    err_code = ZTTARN_BAD_BLOCK_HEADER;
    return false;
  }
  if (swap_needed) swap_block(buff, tarn::kBlockHeaderWords, buff);

  const uint32_t block_length = buff[tarn::kBlockLengthWord];
  if (block_length < tarn::kBlockHeaderWords) {
    std::ostringstream text;
    text << "ERROR: TARN block length (" << block_length << " words) shorter than its "
         << tarn::kBlockHeaderWords
         << " word header (block number: " << buff[tarn::kBlockNumberWord] << ")\n";
    SetErrorMessage(text.str());
    Nerrors++;
    Nbad_blocks++;
    err_code = ZTTARN_BAD_BLOCK_HEADER;
    return false;
  }
  if (block_length > buff_size) {
    if (block_length > buff_limit) {
      std::ostringstream text;
      text << "ERROR: TARN block length greater than allocation limit (" << block_length << " > "
           << buff_limit << " words)\n";
      SetErrorMessage(text.str());
      Nerrors++;
      err_code = ZTTARN_BLOCKSIZE_GREATER_THAN_LIMIT;
      return false;
    }
    // The larger buffer is obtained before the old one goes, so a failed
    // allocation leaves the reader with a usable buffer.
    std::unique_ptr<uint32_t[]> larger(new (std::nothrow) uint32_t[block_length]);
    if (!larger) {
      std::ostringstream text;
      text << "ERROR: unable to allocate " << block_length << " words\n";
      SetErrorMessage(text.str());
      err_code = ZTTARN_MEMORY_ALLOCATION_ERROR;
      return false;
    }
    std::memcpy(larger.get(), buff, kHeaderBytes);
    block_ = std::move(larger);
    buff = block_.get();
    buff_size = block_length;
  }

  if (block_length == tarn::kBlockHeaderWords) {
    SetErrorMessage("end of file");
    err_code = ZTTARN_EOF;
    return false;
  }

  const std::streamsize body_bytes =
      static_cast<std::streamsize>(block_length - tarn::kBlockHeaderWords) * 4;
  ifs.read(reinterpret_cast<char*>(buff + tarn::kBlockHeaderWords), body_bytes);
  const uint32_t valid_words = tarn::kBlockHeaderWords + static_cast<uint32_t>(ifs.gcount() / 4);
  if (valid_words < block_length) {
    std::ostringstream text;
    text << "Error reading in TARN entire block! (block number: " << buff[tarn::kBlockNumberWord]
         << ")\n"
         << "valid_words=" << valid_words << " block_length=" << block_length;
    SetErrorMessage(text.str());
    Nerrors++;
    err_code = ZTTARN_FILE_TRUNCATED;
    return false;
  }

  buff_len = valid_words;
  buff_end = buff + valid_words;
  Nblocks++;
  bh = buff;
  next = buff + tarn::kBlockHeaderWords;
  return true;
}

bool ZTTARN::read(uint32_t* user_buff, uint32_t user_buff_len) {
  err_code = ZTTARN_OK;
  uint32_t left = next ? buff_len - static_cast<uint32_t>(next - buff) : 0;
  if (left == 0 || next == nullptr) {
    if (!ReadBlock()) return false;
    left = buff_len - tarn::kBlockHeaderWords;
  }

  const uint32_t length_word = swap_needed ? tarn::ByteReversed32(*next) : *next;
  const uint64_t event_len = static_cast<uint64_t>(length_word) + 1;
  // A length word of 0xFFFFFFFF claims 2^32 words, more than any block holds; the size saturates.
  last_event_len = event_len > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(event_len);
  if (event_len > left) {
    std::ostringstream text;
    text << "WARNING: TARN bank indicates a bigger size than block header (" << event_len << " > "
         << left << ")";
    SetErrorMessage(text.str());
    Nerrors++;
    Nbad_events++;
    err_code = ZTTARN_EVENT_BIGGER_THAN_BLOCK;
    next = buff_end;
    return false;
  }
  if (event_len > user_buff_len) {
    std::ostringstream text;
    text << "user buffer too small for event (" << user_buff_len << " < " << event_len << ")";
    SetErrorMessage(text.str());
    err_code = ZTTARN_USER_BUFFER_TOO_SMALL;
    return false;
  }

  const uint32_t words = static_cast<uint32_t>(event_len);
  if (swap_needed) {
    const uint32_t swapped = swap_bank(user_buff, next, words);
    next += words;
    if (swapped != words) return false;
  } else {
    std::memcpy(user_buff, next, static_cast<std::size_t>(words) * 4);
    next += words;
  }
  Nevents++;
  return true;
}

uint32_t ZTTARN::swap_bank(uint32_t* outbuff, uint32_t* inbuff, uint32_t len) {
  return SwapStructure(Kind::kBank, outbuff, inbuff, len);
}

uint32_t ZTTARN::swap_segment(uint32_t* outbuff, uint32_t* inbuff, uint32_t len) {
  return SwapStructure(Kind::kSegment, outbuff, inbuff, len);
}

uint32_t ZTTARN::swap_tagsegment(uint32_t* outbuff, uint32_t* inbuff, uint32_t len) {
  return SwapStructure(Kind::kTagSegment, outbuff, inbuff, len);
}

uint32_t ZTTARN::Refuse(ERRORCODE_t code, const std::string& text) {
  SetErrorMessage(text);
  err_code = code;
  Nerrors++;
  Nbad_events++;
  return 0;
}

// Converts the structure at `in` and, for containers, everything inside it, in
// buffer order. Open containers wait on an explicit stack; each holds at least
// one word, so the stack never outgrows the structure. The first refused
// structure refuses the whole structure: nothing half-converted is accepted.
uint32_t ZTTARN::SwapStructure(Kind kind, uint32_t* out, const uint32_t* in, uint32_t len) {
  struct Open {
    uint32_t next;  // offset of the next child
    uint32_t end;   // offset one past the container's last word
    Kind children;
  };
  std::vector<Open> open;

  // Converts the structure at offset `at` with `room` words left in its
  // container; the words it occupies, 0 when refused.
  auto convert_one = [&](Kind k, uint32_t at, uint32_t room) -> uint32_t {
    uint32_t header_words;
    uint32_t data_words;
    uint32_t type;
    if (k == Kind::kBank) {
      if (room < 2) return Refuse(ZTTARN_BANK_TRUNCATED, "Attempt to swap bank with len<2");
      out[at] = tarn::ByteReversed32(in[at]);
      out[at + 1] = tarn::ByteReversed32(in[at + 1]);
      const tarn::BankHeader h = tarn::DecodeBank(out[at], out[at + 1]);
      const uint64_t bank_len = static_cast<uint64_t>(h.length) + 1;
      if (bank_len > room) {
        std::ostringstream text;
        text << "WARNING: Bank length word exceeds valid words in buffer (" << bank_len << " > "
             << room << ")";
        return Refuse(ZTTARN_BANK_TRUNCATED, text.str());
      }
      if (h.length == 0) {
        return Refuse(ZTTARN_BANK_TRUNCATED,
                      "WARNING: Bank length word of 0 leaves no room for its second header word");
      }
      header_words = 2;
      data_words = h.length - 1;
      type = h.type;
      if (tarn::ContentOf(type) == tarn::Content::kRefused) {
        char text[64];
        std::snprintf(text, sizeof(text), "WARNING: unknown bank type (0x%x)", type);
        return Refuse(ZTTARN_UNKNOWN_BANK_TYPE, text);
      }
    } else {
      if (room == 0) return Refuse(ZTTARN_BANK_TRUNCATED, "Attempt to swap segment with len<1");
      out[at] = tarn::ByteReversed32(in[at]);
      const tarn::SegmentHeader h =
          k == Kind::kSegment ? tarn::DecodeSegment(out[at]) : tarn::DecodeTagSegment(out[at]);
      if (static_cast<uint64_t>(h.length) + 1 > room) {
        std::ostringstream text;
        text << "Segment length word exceeds valid words in buffer (" << h.length + 1 << " > "
             << room << ")";
        return Refuse(ZTTARN_BANK_TRUNCATED, text.str());
      }
      header_words = 1;
      data_words = h.length;
      type = h.type;
    }

    const uint32_t data = at + header_words;
    switch (tarn::ContentOf(type)) {
      case tarn::Content::kWords32:
        swap_block(in + data, data_words, out + data);
        break;
      case tarn::Content::kHalves16:
        swap_block(reinterpret_cast<const uint16_t*>(in + data), 2 * data_words,
                   reinterpret_cast<uint16_t*>(out + data));
        break;
      case tarn::Content::kPairs64:
        swap_block(reinterpret_cast<const uint64_t*>(in + data), data_words / 2,
                   reinterpret_cast<uint64_t*>(out + data));
        // An odd last word has no partner; it is reversed as a word of its own.
        if (data_words % 2 != 0) {
          out[data + data_words - 1] = tarn::ByteReversed32(in[data + data_words - 1]);
        }
        break;
      case tarn::Content::kOpaque32:
      case tarn::Content::kRefused:  // segments only: data of unknown kind stays as it lies
        if (out != in)
          std::memmove(out + data, in + data, static_cast<std::size_t>(data_words) * 4);
        break;
      case tarn::Content::kTagSegments:
        open.push_back({data, data + data_words, Kind::kTagSegment});
        break;
      case tarn::Content::kSegments:
        open.push_back({data, data + data_words, Kind::kSegment});
        break;
      case tarn::Content::kBanks:
        open.push_back({data, data + data_words, Kind::kBank});
        break;
    }
    return header_words + data_words;
  };

  const uint32_t total = convert_one(kind, 0, len);
  if (total == 0) return 0;
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.end) {
      open.pop_back();
      continue;
    }
    const std::size_t level = open.size() - 1;
    const uint32_t used = convert_one(top.children, top.next, top.end - top.next);
    if (used == 0) return 0;
    open[level].next += used;
  }
  return total;
}

void ZTTARN::swap_block(const uint16_t* in, uint32_t count, uint16_t* out) {
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t v;
    std::memcpy(&v, in + i, sizeof(v));
    v = tarn::ByteReversed16(v);
    std::memcpy(out + i, &v, sizeof(v));
  }
}

void ZTTARN::swap_block(const uint32_t* in, uint32_t count, uint32_t* out) {
  for (uint32_t i = 0; i < count; ++i)
    out[i] = tarn::ByteReversed32(in[i]);
}

void ZTTARN::swap_block(const uint64_t* in, uint64_t count, uint64_t* out) {
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t v;
    std::memcpy(&v, in + i, sizeof(v));
    v = tarn::ByteReversed64(v);
    std::memcpy(out + i, &v, sizeof(v));
  }
}

void ZTTARN::PrintTARNBlockHeader() {
  if (buff == nullptr) return;
  const uint32_t* w = buff;
  std::cout << "\n"
            << "TARN Block Header:\n"
            << "------------------------\n"
            << " Block Length: " << HexStr(w[0]) << " (" << w[0] << " words = " << (w[0] >> 8)
            << " kB)\n"
            << " Block Number: " << HexStr(w[1]) << "\n"
            << "Header Length: " << HexStr(w[2]) << " (should be 8)\n"
            << "  Event Count: " << HexStr(w[3]) << "\n"
            << "   Reserved 1: " << HexStr(w[4]) << "\n"
            << "     Bit Info: " << HexStr(w[5] >> 8) << "\n"
            << "      Version: " << HexStr(w[5] & 0xff) << "\n"
            << "   Reserved 3: " << HexStr(w[6]) << "\n"
            << "   Magic word: " << HexStr(w[7]) << (swap_needed ? " (after swapping)" : "") << "\n"
            << "Byte swapping is" << (swap_needed ? " " : " not ") << "needed\n";
}

void ZTTARN::PrintStats() {
  std::cout << "\n"
            << "TARN Statistics for " << filename << " :\n"
            << "------------------------\n"
            << "    Nblocks: " << Nblocks << "\n"
            << "    Nevents: " << Nevents << "\n"
            << "    Nerrors: " << Nerrors << "\n"
            << "Nbad_blocks: " << Nbad_blocks << "\n"
            << "Nbad_events: " << Nbad_events << "\n"
            << "\n";
}
