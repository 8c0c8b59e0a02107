function test_figure_writes
% Figure files written safely: writing one leaves rand's stream as it was
% (the temporary name is not drawn from it); the figure is a regular file
% with the user's umask, also where a link stood at its name, and the file
% the link pointed to is left alone; leftovers of killed writes are removed
% at the next write of the same figure when their process no longer runs,
% those of live writers and of other files kept.
failures = {};
checked = 0;
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() remove_folder(folder));
mask = umask(27);  % octal digits: 027
restore = onCleanup(@() umask(mask));

design.exposure = kron([20; 50; 100; 50], ones(25, 1));
design.masked = logical(kron([1; 1; 1; 0], ones(25, 1)));
design.display = repmat({'TTTT'}, 100, 1);
truth = struct('C', 50, 'w', [0.3 0.3 0.2 0.2], 'capacity', [0 0.1 0.3 0.4 0.2], 't0', 5, 'sigma', 0);
trials = qelsimulate(design, truth, 3);
fit = qelfit(trials, 'sigma', 0);

% rand's stream as it was, and the figure a regular file of mode 0640 in
% place of the link that stood at its name.
other = fullfile(folder, 'other.txt');
write_text(other, 'kept');
png = fullfile(folder, 'fit.png');
symlink(other, png);
rand('state', 1);
x = rand();
rand('state', 1);
qelplotfit(fit, trials, png, 'width', 3);
y = rand();
checked += 1;
if x ~= y
    failures{end + 1} = 'Writing a figure drew from rand''s stream.';
end
[info, err] = lstat(png);
checked += 1;
if err ~= 0 || ~S_ISREG(info.mode) || bitand(info.mode, 511) ~= 416
    failures{end + 1} = sprintf('The figure is not a regular file of mode 0640 (mode %o).', info.mode);
end
checked += 1;
if ~strcmp(fileread(other), 'kept')
    failures{end + 1} = 'The file a link at the figure''s name pointed to was written.';
end

% Leftovers: a dead writer's removed; a live one's, another figure's and
% names not of the pattern kept.
[~, shell] = system('echo $$');  % a process that has ended
dead = strtrim(shell);
live = sprintf('%d', getpid());
removed = {['.fit.png.qel-partial-' dead '-Ab3dE6'], ['.fit.png.qel-partial-' dead '-x']};
kept = {['.fit.png.qel-partial-' live '-Ab3dE6'], ['.fit.svg.qel-partial-' dead '-Ab3dE6'], ...
        ['.fit.png.qel-partial-' dead '-Ab3.png'], '.fit.png.qel-partial-0-Ab3dE6', ...
        ['.fit.partial-' dead '.png']};
for name = [removed kept]
    write_text(fullfile(folder, name{1}), 'part');
end
qelplotfit(fit, trials, png, 'width', 3);
left = setdiff(readdir(folder), {'.', '..'});
expected = sort([kept {'fit.png', 'other.txt'}]);
checked += 1;
if ~isequal(sort(left(:)'), expected)
    failures{end + 1} = sprintf('Left in the folder: %s; expected: %s.', strjoin(sort(left(:)'), ', '), ...
                                strjoin(expected, ', '));
end

fail_if_any(failures, checked);
end

function write_text(file, text)
fid = fopen(file, 'w');
fputs(fid, text);
fclose(fid);
end

function remove_folder(folder)
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end
