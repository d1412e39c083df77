// The records of the chat protocol, generated from the schema files of this folder.
#pragma once

#include <google/protobuf/struct.pb.h>

#include "proto/account.pb.h"
#include "proto/calls.pb.h"
#include "proto/chats.pb.h"
#include "proto/frames.pb.h"
#include "proto/groups.pb.h"
#include "proto/invites.pb.h"
#include "proto/media.pb.h"
#include "proto/messages.pb.h"
#include "proto/people.pb.h"
#include "proto/polls.pb.h"
#include "proto/spaces.pb.h"
#include "proto/stickers.pb.h"
#include "proto/stories.pb.h"

namespace wemb_proto {
namespace v1 = ::brask::chat::v1;
} // namespace wemb_proto
