function test_full_disk
% Files written whole or not at all: on a full disk (a small tmpfs, when
% this session may mount one) a figure, a trials file and saved fits
% leave nothing behind and the error names the path; an empty path is
% refused.
failures = {};
checked = 0;
trials = qelreadtrials('examples/data/example_trials.csv');
state = warning('off', 'all');
fits = qelfit(trials, 'threads', 1);
warning(state);
many = trials;
for name = fieldnames(trials)'
    if size(trials.(name{1}), 1) == numel(trials.exposure)
        many.(name{1}) = repmat(trials.(name{1}), 60, 1);
    end
end

cases = {@() qelwritetrials(trials, ''), 'empty'
         @() qelplotfit(fits, trials, ''), 'empty'};
folder = tempname();
mkdir(folder);
[status, ~] = system(sprintf('mount -t tmpfs -o size=64k tmpfs %s 2>/dev/null', folder));
if status == 0
    cases(end + 1, :) = {@() qelwritetrials(many, fullfile(folder, 'trials.csv')), fullfile(folder, 'trials.csv')};
    % Twenty copies of the fits, each under its own participant.
    copies = repmat(fits(:), 20, 1);
    for i = 1:numel(copies)
        copies(i).participant = sprintf('%s-%d', copies(i).participant, i);
    end
    cases(end + 1, :) = {@() qelsavefit(copies, fullfile(folder, 'fits.txt')), fullfile(folder, 'fits.txt')};
    for format = {'png', 'svg'}
        path = fullfile(folder, ['fit.' format{1}]);
        cases(end + 1, :) = {@() qelplotfit(fits, trials, path), path};
    end
else
    printf('the full-disk cases are skipped: cannot mount a small tmpfs here (not root?)\n');
end
unwind_protect
    for i = 1:size(cases, 1)
        checked += 1;
        message = error_message_of(cases{i, 1}, 0);
        if isempty(strfind(message, cases{i, 2}))
            failures{end + 1} = sprintf('expected an error naming "%s", got "%s".', cases{i, 2}, message);
        end
        left = dir(folder);
        left = left(~ismember({left.name}, {'.', '..'}));
        checked += 1;
        if ~isempty(left)
            failures{end + 1} = sprintf('case %d left %s behind.', i, strjoin({left.name}, ', '));
            for j = 1:numel(left)
                delete(fullfile(folder, left(j).name));
            end
        end
    end
unwind_protect_cleanup
    if status == 0
        system(sprintf('umount %s', folder));
    end
    rmdir(folder);
end_unwind_protect
fail_if_any(failures, checked);
end
