function test_trial_messages
% Files and trials a careful user may give by mistake, each refused with a
% message naming the file, line and field (or the trial) and what is wrong,
% the same words as in Python; labels that print alike kept apart.
failures = {};
checked = 0;
folder = tempname();
mkdir(folder);
header = "participant,exposure,display,reported\n";
not_utf8 = 'is not UTF-8 text; save the file as UTF-8 (it may be Latin-1 or Windows-1252 text)';
positions = 'each position is T (target), D (distractor) or . (empty)';
cyrillic_t = char([208 162]);
utf16 = double("exposure,display,reported\n10,TT,1\n");
utf16 = char(reshape([utf16; zeros(size(utf16))], 1, []));
cases = {
  [header "J" char(246) "rg,10,TT,1\n"], [':2:1: byte 0xF6 at byte 2 of the line ' not_utf8]
  [header "a,10,T" cyrillic_t ",1\n"], [':2:3: display "T' cyrillic_t '" has ''' cyrillic_t ...
                                         ''' (U+0422, not ASCII) at position 2; ' positions]
  [header "\"a\nb\",10,TT,1\n"], [':2:1: the quoted field has no closing quote on its line; a quoted field ' ...
                                   'may not span lines (remove the line break inside the quotes)']
  ["participant,exposure,display,reported\ra,10,TT,1\r"], ...
      ':1:1: the lines end in CR alone (old Mac line ends); save the file with LF or CRLF line ends'
  utf16, [':1:1: NUL bytes at byte 2 of the line: the file is not UTF-8 text (UTF-16 without a byte order ' ...
          'mark?); save it as UTF-8 text']
  [char([239 187 191 239 187 191]) header "a,10,TT,1\n"], ...
      ':1:1: the file starts with two byte order marks (U+FEFF); remove the second'
  [header "a" char(0) "b,10,TT,1\n"], ':2:1: a NUL byte (\x00) at byte 2 of the line; fields are text without NUL bytes'
  [header "a,10,T" repmat('.', 1, 30) "T,1\n"], ':2:3: display has 32 positions; at most 31 are supported'
  [header "a,10," repmat('T', 1, 17) ",1\n"], [':2:3: display "' repmat('T', 1, 17) '" shows 17 elements; at ' ...
                                               'most 16 are supported']
};
path = fullfile(folder, 'trials.csv');
for i = 1:rows(cases)
  f = fopen(path, 'w');
  fwrite(f, cases{i, 1});
  fclose(f);
  readers = {'qelreadtrials', @() qelreadtrials(path); 'qelfit', @() qelfit(path, 'progress', false)};
  for r = 1:rows(readers)
    checked += 1;
    got = error_message_of(readers{r, 2});
    expected = [readers{r, 1} ': ' path cases{i, 2}];
    if ~strcmp(got, expected)
      failures{end + 1} = sprintf('case %d: "%s", expected "%s"', i, got, expected);
    end
  end
end

% Paths that are no file of trials, refused before anything is read.
paths = {folder, [folder ': is a folder, not a file of trials']
         '/dev/zero', '/dev/zero:1:1: the file holds NUL bytes, not text; a file of trials is UTF-8 text'};
for i = 1:rows(paths)
  checked += 1;
  got = error_message_of(@() qelreadtrials(paths{i, 1}));
  if ~strcmp(got, ['qelreadtrials: ' paths{i, 2}])
    failures{end + 1} = sprintf('path %s: "%s"', paths{i, 1}, got);
  end
end

% Labels kept exactly: numeric ids that print alike at 15 digits, trailing
% spaces in a cell array, and no NUL byte.
t = struct('participant', [0.1; 0.1000000000000001; 0.1], 'exposure', [10; 20; 30], ...
           'display', {{'TT'; 'TT'; 'TT'}}, 'reported', {{1; []; 2}});
checks = {'numeric ids', qelreadtrials(t).participant, {'0.1'; '0.1000000000000001'; '0.1'}};
t.participant = {'A'; 'A '; 'A'};
checks(end + 1, :) = {'spaces', qelreadtrials(t).participant, {'A'; 'A '; 'A'}};
t.condition = [1; 1 + eps; 1];
checks(end + 1, :) = {'numeric conditions', qelreadtrials(t).condition, {'1'; '1.0000000000000002'; '1'}};
for i = 1:rows(checks)
  checked += 1;
  if ~isequal(checks{i, 2}, checks{i, 3})
    failures{end + 1} = sprintf('%s: %s', checks{i, 1}, strjoin(checks{i, 2}', '|'));
  end
end
t.participant = {['a' char(0) 'b']; 'A'; 'A'};
checked += 1;
got = error_message_of(@() qelreadtrials(t));
expected = 'qelreadtrials: trial 1: participant "a\x00b" holds a NUL byte (\x00); labels are text without NUL bytes';
if ~strcmp(got, expected)
  failures{end + 1} = sprintf('NUL in a label: "%s"', got);
end
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
fail_if_any(failures, checked);
end
